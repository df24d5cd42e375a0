// Forwarding to a real downstream service on a loopback port: what it
// receives, and how its reply is judged.
#include <gtest/gtest.h>

#include "inoltra.hpp"
#include "server_a_valle.hpp"

namespace karvelon::ingress {
namespace {

using prova::ServerAValle;

const std::string CORPO = R"({"findingsCount":1,"mappingId":"m","protectedBy":"karvelon-ingress","protectedText":"è [X]"})";

std::string verso(const ServerAValle& valle, std::string_view percorso = "") {
  return "http://127.0.0.1:" + std::to_string(valle.porta()) + std::string(percorso);
}

// One table row: the raw bytes the downstream server sends back, and either the exact error text
// inoltra must return or nullopt when the reply must count as success.
struct CasoRisposta {
  const char* nome;
  std::string risposta;
  std::optional<std::string> errore;  // nothing: success
};

class GiudizioRispostaTest : public ::testing::TestWithParam<CasoRisposta> {};

TEST_P(GiudizioRispostaTest, ByTheStatusLineAlone) {
  ServerAValle valle(GetParam().risposta);
  auto esito = inoltra(verso(valle, "/"), CORPO);
  if (GetParam().errore) {
    ASSERT_FALSE(esito.has_value());
    EXPECT_EQ(esito.error(), *GetParam().errore);
  } else {
    EXPECT_TRUE(esito.has_value()) << esito.error();
  }
  EXPECT_TRUE(valle.connesso());
}

// The rows expect success only for HTTP/1.0 or HTTP/1.1 with a 2xx status. Even the ten bytes
// "HTTP/1.1 2" are enough. Every other reply fails with its first line as the error, cut at the
// final CRLF or at a bare LF, so "UnSoloRitornoTolto" keeps one "\r". An unterminated line is
// returned whole, and an empty reply gives "risposta illeggibile". Row names become the test
// names, so they must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Tabella, GiudizioRispostaTest,
    ::testing::Values(
        CasoRisposta{"Ok11", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", std::nullopt},
        CasoRisposta{"NoContent11", "HTTP/1.1 204 No Content\r\n\r\n", std::nullopt},
        CasoRisposta{"Ok10", "HTTP/1.0 200 OK\r\n\r\n", std::nullopt},
        CasoRisposta{"NoContent10", "HTTP/1.0 204 No Content\r\n\r\n", std::nullopt},
        CasoRisposta{"DieciByte", "HTTP/1.1 2", std::nullopt},
        CasoRisposta{"Accepted", "HTTP/1.1 202 Accepted\r\n\r\n", std::nullopt},
        CasoRisposta{"Found", "HTTP/1.1 302 Found\r\nLocation: /altro\r\n\r\n", "HTTP/1.1 302 Found"},
        CasoRisposta{"ErroreInterno", "HTTP/1.1 500 Internal Server Error\r\n\r\n",
                     "HTTP/1.1 500 Internal Server Error"},
        CasoRisposta{"Http2", "HTTP/2.0 200 OK\r\n\r\n", "HTTP/2.0 200 OK"},
        CasoRisposta{"MinuscolaNonAccettata", "http/1.1 200 OK\r\n\r\n", "http/1.1 200 OK"},
        CasoRisposta{"SoloLineFeed", "HTTP/1.1 404 Not Found\nX: y\n\n", "HTTP/1.1 404 Not Found"},
        CasoRisposta{"UnSoloRitornoTolto", "HTTP/1.1 404 X\r\r\n\r\n", "HTTP/1.1 404 X\r"},
        CasoRisposta{"NoveByte", "HTTP/1.1 ", "HTTP/1.1 "},
        CasoRisposta{"SenzaFineRiga", "HTTP/1.1 503 Busy", "HTTP/1.1 503 Busy"},
        CasoRisposta{"Vuota", "", "risposta illeggibile"},
        CasoRisposta{"NonUtf8", "HTTP/1.1 200 OK\r\n\r\n\xff", "stream did not contain valid UTF-8"}),
    [](const auto& p) { return std::string(p.param.nome); });

// The request must match byte for byte. The query and fragment are sent unchanged, Host carries no
// port, Content-Length counts CORPO's bytes, and "Connection: close" precedes the body.
TEST(Inoltra, SendsOnePostWithPathAndHostWithoutPort) {
  ServerAValle valle("HTTP/1.1 204 No Content\r\n\r\n");
  ASSERT_TRUE(inoltra(verso(valle, "/api/v1/ricevi?fonte=ingress#x"), CORPO).has_value());
  EXPECT_EQ(valle.ricevuto(),
            "POST /api/v1/ricevi?fonte=ingress#x HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            "Content-Type: application/json\r\nContent-Length: " +
                std::to_string(CORPO.size()) + "\r\nConnection: close\r\n\r\n" + CORPO);
}

TEST(Inoltra, PathIsASlashWhenTheDestinationHasNone) {
  ServerAValle valle("HTTP/1.1 200 OK\r\n\r\n");
  ASSERT_TRUE(inoltra(verso(valle), "{}").has_value());
  EXPECT_TRUE(valle.ricevuto().starts_with("POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
}

// The name must resolve to the loopback listener, and Host keeps the name as written rather than
// the resolved address.
TEST(Inoltra, ANameIsResolved) {
  ServerAValle valle("HTTP/1.1 200 OK\r\n\r\n");
  ASSERT_TRUE(inoltra("http://localhost:" + std::to_string(valle.porta()) + "/n", "{}").has_value());
  EXPECT_TRUE(valle.ricevuto().starts_with("POST /n HTTP/1.1\r\nHost: localhost\r\n"));
}

TEST(Inoltra, OtherSchemesMakeNoConnection) {
  for (const char* schema : {"HTTP://", "https://", "ftp://", "Http://"}) {
    ServerAValle valle("HTTP/1.1 200 OK\r\n\r\n");
    auto esito = inoltra(schema + std::string("127.0.0.1:") + std::to_string(valle.porta()) + "/", CORPO);
    ASSERT_FALSE(esito.has_value());
    EXPECT_EQ(esito.error(), SOLO_HTTP);
    EXPECT_FALSE(valle.connesso()) << schema;
  }
}

// The port's listener was not kept, so the connection is expected to be refused. The error is the
// plain system message, not a wrapper text.
TEST(Inoltra, ARefusedConnectionGivesTheSystemText) {
  const std::uint16_t porta = prova::porta_libera();  // nobody listens there any more
  auto esito = inoltra("http://127.0.0.1:" + std::to_string(porta) + "/", CORPO);
  ASSERT_FALSE(esito.has_value());
  EXPECT_EQ(esito.error(), "Connection refused");
}

// The resolver's own message must be passed through: it is non-empty and differs from
// NESSUN_INDIRIZZO.
TEST(Inoltra, AnUnknownNameGivesTheResolverText) {
  auto esito = inoltra("http://nome-inesistente.invalid:8080/", CORPO);
  ASSERT_FALSE(esito.has_value());
  EXPECT_FALSE(esito.error().empty());
  EXPECT_NE(esito.error(), NESSUN_INDIRIZZO);
}

TEST(Inoltra, AnEmptyDestinationFailsAtTheResolver) {
  // "http://" alone: empty host, port 80, path "/".
  auto esito = inoltra("http://", CORPO);
  ASSERT_FALSE(esito.has_value());
  EXPECT_FALSE(esito.error().empty());
  EXPECT_NE(esito.error(), SOLO_HTTP);
}

// The Taci server accepts but never answers. Lowering tempo_inoltro to 300 ms makes the wait end
// in SCAMBIO_SCADUTO quickly instead of hanging the test.
TEST(Inoltra, ASilentDestinationRunsOutOfTime) {
  ServerAValle valle("", ServerAValle::Modo::Taci);
  Limiti limiti;
  limiti.tempo_inoltro = std::chrono::milliseconds(300);
  auto esito = inoltra(verso(valle, "/"), CORPO, limiti);
  ASSERT_FALSE(esito.has_value());
  EXPECT_EQ(esito.error(), SCAMBIO_SCADUTO);
}

TEST(Inoltra, AReplyThatNeverEndsIsJudgedAtTheSizeBound) {
  // 200 followed by more than the bound, the connection held open.
  ServerAValle valle("HTTP/1.1 200 OK\r\n\r\n" + std::string(64 * 1024, 'a') + "\xc3\xa8",
                     ServerAValle::Modo::RispondiETieni);
  Limiti limiti;
  // 19 is the length of "HTTP/1.1 200 OK\r\n\r\n". Adding 65536 'a' bytes plus 1 leaves only the
  // first byte of the two-byte "è" inside the bound. The truncated character still counts as
  // success, unlike the invalid byte in the NonUtf8 row.
  limiti.max_risposta_inoltro = 19 + 64 * 1024 + 1;  // cut inside the last character
  EXPECT_TRUE(inoltra(verso(valle, "/"), CORPO, limiti).has_value());
}

// RispondiETieni keeps the connection open, so only the 1024-byte bound stops the reading. The 413
// status line inside those bytes decides the result.
TEST(Inoltra, ALongFailingReplyIsCutAtTheBoundAndJudged) {
  ServerAValle valle("HTTP/1.1 413 Too Large\r\n\r\n" + std::string(200 * 1024, 'a'),
                     ServerAValle::Modo::RispondiETieni);
  Limiti limiti;
  limiti.max_risposta_inoltro = 1024;
  auto esito = inoltra(verso(valle, "/"), CORPO, limiti);
  ASSERT_FALSE(esito.has_value());
  EXPECT_EQ(esito.error(), "HTTP/1.1 413 Too Large");
}

}  // namespace
}  // namespace karvelon::ingress
