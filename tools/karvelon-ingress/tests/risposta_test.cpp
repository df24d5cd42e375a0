// Writing answers: the error body, the fixed head and the whole write.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <thread>

#include "risposta.hpp"
#include "coppia_di_prese.hpp"

namespace karvelon::ingress {
namespace {

TEST(ErroreJson, ErrorThenSuccessFalseWithEscapes) {
  EXPECT_EQ(errore_json("corpo assente"), R"({"error":"corpo assente","success":false})");
  EXPECT_EQ(errore_json("a \"b\" \\ c\n\x01 è"), "{\"error\":\"a \\\"b\\\" \\\\ c\\n\\u0001 è\",\"success\":false}");
  EXPECT_EQ(errore_json(""), R"({"error":"","success":false})");
}

struct CasoStato {
  int stato;
  const char* frase;
};

class FraseDiStatoTest : public ::testing::TestWithParam<CasoStato> {};

TEST_P(FraseDiStatoTest, StatusLineCarriesTheReasonPhrase) {
  const auto [stato, frase] = GetParam();
  EXPECT_EQ(frase_di_stato(stato), frase);
  EXPECT_TRUE(formatta_risposta(stato, "{}").starts_with("HTTP/1.1 " + std::to_string(stato) + " " + frase + "\r\n"));
}

// Besides the four named statuses, 404, 500 and 201 all get the phrase "Error", both from
// frase_di_stato and in the status line.
INSTANTIATE_TEST_SUITE_P(Tabella, FraseDiStatoTest,
                         ::testing::Values(CasoStato{200, "OK"}, CasoStato{400, "Bad Request"},
                                           CasoStato{422, "Unprocessable Entity"}, CasoStato{502, "Bad Gateway"},
                                           CasoStato{404, "Error"}, CasoStato{500, "Error"},
                                           CasoStato{201, "Error"}));

TEST(Rispondi, WritesHeadAndBodyWithTheLengthInBytes) {
  auto c = prova::coppia_di_prese();
  const std::string corpo = errore_json("città già più");
  ASSERT_TRUE(rispondi(c.server.get(), 400, corpo, std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  // Closing the server end gives the client an end of input, so leggi_fino_alla_chiusura returns.
  // rispondi has already succeeded without a reader, so this answer fit in the socket.
  c.server.close();
  auto letto = prova::leggi_fino_alla_chiusura(c.cliente.get());
  // 41 characters, three of them two bytes long.
  EXPECT_EQ(letto.dati,
            "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\nContent-Length: 44\r\n"
            "Connection: close\r\n\r\n" + corpo);
}

TEST(Rispondi, ALargeAnswerIsWrittenWhole) {
  auto c = prova::coppia_di_prese();
  const std::string corpo(3 << 20, 'z');
  std::string letto;
  // The reader has its own thread so rispondi can keep writing as the socket drains. The result
  // must equal formatta_risposta byte for byte.
  std::thread lettore([&] { letto = prova::leggi_fino_alla_chiusura(c.cliente.get()).dati; });
  EXPECT_TRUE(rispondi(c.server.get(), 200, corpo, std::chrono::steady_clock::now() + std::chrono::seconds(30)));
  c.server.close();
  lettore.join();
  EXPECT_EQ(letto, formatta_risposta(200, corpo));
}

TEST(Rispondi, APeerThatIsGoneGivesTheSystemText) {
  auto c = prova::coppia_di_prese();
  // With the client closed first, the write fails and rispondi returns the system's text for it.
  c.cliente.close();
  auto esito = rispondi(c.server.get(), 200, "{}", std::chrono::steady_clock::now() + std::chrono::seconds(30));
  ASSERT_FALSE(esito.has_value());
  EXPECT_EQ(esito.error(), "Broken pipe");
}

TEST(Rispondi, APeerThatDoesNotReadRunsOutOfTime) {
  auto c = prova::coppia_di_prese();
  const std::string corpo(16 << 20, 'z');  // more than the socket buffers hold
  // The deadline is an absolute steady_clock point. Nobody reads, so once the buffers fill,
  // rispondi gives up 200 ms out with RISPOSTA_SCADUTA.
  auto esito =
      rispondi(c.server.get(), 200, corpo, std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
  ASSERT_FALSE(esito.has_value());
  EXPECT_EQ(esito.error(), RISPOSTA_SCADUTA);
}

}  // namespace
}  // namespace karvelon::ingress
