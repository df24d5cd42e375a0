// The real karvelon-bridge program over pipes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

#include "karvelon/testsupport/child_process.hpp"

namespace karvelon {
namespace {

// The path is set by the build.
const std::string PROGRAMMA = KARVELON_BIN_DIR "/karvelon-bridge";

const std::string SALUTE = R"({"operazione":"health"})";
const std::string RISPOSTA_SALUTE = R"({"protocolVersion":1,"success":true,"status":"attivo"})" "\n";
const std::string NON_VALIDA =
    R"({"protocolVersion":1,"success":false,"error":{"code":"RICHIESTA_NON_VALIDA","message":"la richiesta non è JSON valido"}})"
    "\n";
const std::string TROPPO_GRANDE =
    R"({"protocolVersion":1,"success":false,"error":{"code":"RICHIESTA_TROPPO_GRANDE","message":"la richiesta supera il limite di 4194304 byte"}})"
    "\n";

std::string salute(std::string_view correlazione) {
  return R"({"operazione":"health","correlationId":")" + std::string(correlazione) + "\"}";
}
std::string risposta_salute(std::string_view correlazione) {
  return R"({"protocolVersion":1,"success":true,"correlationId":")" + std::string(correlazione) +
         R"(","status":"attivo"})" "\n";
}

// Holds the checks every run shares: the program ends by itself, with status 0 and empty standard
// error, so each test compares only the output.
testsupport::ChildResult esegui(std::string_view ingresso, testsupport::ChildOptions opzioni = {}) {
  opzioni.input = std::string(ingresso);
  testsupport::ChildResult esito = testsupport::run_child({PROGRAMMA}, opzioni);
  EXPECT_FALSE(esito.timed_out);
  EXPECT_TRUE(esito.exited) << "ended by a signal";
  EXPECT_EQ(esito.status, 0);
  EXPECT_EQ(esito.err, "");  // nothing ever goes to standard error
  return esito;
}

struct Caso {
  const char* nome;
  std::string ingresso;
  std::string uscita;
};

// Lets gtest name each case by nome in its messages.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nome; }

class Sessione : public ::testing::TestWithParam<Caso> {};

TEST_P(Sessione, RisposteInOrdineEUscitaZero) {
  const testsupport::ChildResult esito = esegui(GetParam().ingresso);
  EXPECT_EQ(esito.out, GetParam().uscita);
}

// Each case is one run that compares its whole input with its whole output. Blank lines, even with
// CR, U+3000 or U+00A0 bytes, get no response. Only ASCII spaces and tabs are trimmed, so U+00A0
// or U+3000 next to the JSON makes the line invalid. A last line with no line feed, or ending in a
// lone CR, is still answered. Invalid UTF-8, even in a blank line, ends the service: later
// requests go unanswered while the run still exits 0.
INSTANTIATE_TEST_SUITE_P(
    Righe, Sessione,
    ::testing::Values(
        Caso{"ingresso_vuoto", "", ""},
        Caso{"solo_righe_bianche", "\n\r\n  \t\n\xE3\x80\x80\n\xC2\xA0\n\xC2\xA0\xE3\x80\x80 \r\n", ""},
        Caso{"lf", salute("a") + "\n", risposta_salute("a")},
        Caso{"crlf_come_lf", salute("a") + "\r\n" + salute("b") + "\n",
             risposta_salute("a") + risposta_salute("b")},
        Caso{"bianche_tra_richieste", salute("1") + "\n\n\xE3\x80\x80\n \xC2\xA0\t\n" + salute("2") + "\n",
             risposta_salute("1") + risposta_salute("2")},
        Caso{"spazi_intorno", "  \t" + SALUTE + " \t \n", RISPOSTA_SALUTE},
        Caso{"nbsp_davanti", "\xC2\xA0" + SALUTE + "\n", NON_VALIDA},
        Caso{"ideografico_dietro", SALUTE + "\xE3\x80\x80\n", NON_VALIDA},
        Caso{"ultima_senza_lf", salute("1") + "\n" + salute("2"),
             risposta_salute("1") + risposta_salute("2")},
        Caso{"ultima_senza_lf_con_cr", SALUTE + "\r", RISPOSTA_SALUTE},
        Caso{"non_utf8_tra_due", salute("1") + "\n{\"operazione\":\"health\",\"x\":\"\xC3\x28\"}\n" +
                                     salute("2") + "\n",
             risposta_salute("1")},
        Caso{"non_utf8_in_riga_bianca", salute("1") + "\n \xFF \n" + salute("2") + "\n",
             risposta_salute("1")},
        Caso{"non_json", "ciao\n", NON_VALIDA},
        Caso{"scan_text", R"({"operazione":"scanText","testo":"Codice fiscale: rssmra85t10a562s\nTel. 06 1234567","correlationId":"s"})" "\n",
             R"({"protocolVersion":1,"success":true,"correlationId":"s","findingsCount":2,"status":"parziale-senza-riconoscitore"})" "\n"},
        Caso{"delete_due_volte", R"({"operazione":"deleteMapping","mappingId":"m"})" "\n"
                                 R"([1,"restoreText","t","m",null])" "\n",
             R"({"protocolVersion":1,"success":true,"status":"non trovata"})" "\n"
             R"({"protocolVersion":1,"success":false,"error":{"code":"RIPRISTINO_FALLITO","message":"nessuna mappatura con questo identificativo"}})" "\n"}),
    [](const auto& p) { return std::string(p.param.nome); });

// Many scan requests at once, with and without escapes, several MiB so that
// lines end in the middle of a read: the answers of the lines read in place
// are those of the same lines with an unknown member, which the general
// reader serves.
TEST(MolteRichieste, LetturaInPostoUgualeAllaLetturaGenerale) {
  // Includes JSON escapes (the backslash sequences for line feed, quote and tab) and multibyte
  // UTF-8 pieces, so both readers meet escapes and non-ASCII text.
  constexpr std::array<std::string_view, 10> PEZZI = {
      "Codice fiscale: RSSMRA85T10A562S ", "Tel. 06 1234567 ", "caff\xC3\xA8 ", "\\n",
      "\\\"Via Roma 1\\\" ", "IBAN IT60X0542811101000000123456 ", "\\t", "mario@example.it ",
      "00100 Roma ", "\xE2\x82\xAC 12,50 "};
  // The fixed seed gives the same input on every run.
  std::mt19937 caso(31);
  std::string in_posto;
  std::string generale;
  int righe = 0;
  // About 5 MiB in total, enough that lines end partway through the program's reads.
  while (in_posto.size() < (std::size_t{5} << 20)) {
    std::string testo;
    const int pezzi = std::uniform_int_distribution<int>(0, 400)(caso);
    for (int i = 0; i < pezzi; ++i) {
      testo += PEZZI[std::uniform_int_distribution<std::size_t>(0, PEZZI.size() - 1)(caso)];
    }
    const std::string id = std::to_string(++righe);
    in_posto += R"({"operazione":"scanText","testo":")" + testo + R"(","correlationId":")" + id + "\"}\n";
    // Differs from the line above only by the extra member, so the two outputs must match byte for
    // byte.
    generale += R"({"operazione":"scanText","testo":")" + testo + R"(","correlationId":")" + id + "\",\"x\":0}\n";
  }
  const testsupport::ChildResult a = esegui(in_posto);
  const testsupport::ChildResult b = esegui(generale);
  // One answer per line, with none dropped.
  EXPECT_EQ(static_cast<int>(std::count(a.out.begin(), a.out.end(), '\n')), righe);
  EXPECT_EQ(a.out, b.out);
}

// Lines over the limit are answered (or skipped when blank) and the loop
// stays in step with the client's lines.
TEST(RigheLunghe, OltreIlLimiteRispostaEPoiLaRichiestaSeguente) {
  const std::string richiesta = R"({"operazione":"health","correlationId":"c"})";
  // Padded with spaces to exactly 4194304 bytes, the limit named in TROPPO_GRANDE.
  const std::string limite = richiesta + std::string(4194304 - richiesta.size(), ' ');
  // At 4194304 bytes the line is answered, while one more space makes 4194305 and TROPPO_GRANDE
  // even though trailing spaces are otherwise trimmed. A CR before the line feed is not counted,
  // so limit + "\r" is answered and limit + " \r" is not; the next request is then answered in
  // turn.
  const auto esito = esegui(limite + "\n" + limite + " \n" + limite + "\r\n" + limite + " \r\n" +
                            salute("dopo") + "\n");
  EXPECT_EQ(esito.out, risposta_salute("c") + TROPPO_GRANDE + risposta_salute("c") +
                              TROPPO_GRANDE + risposta_salute("dopo"));
}

TEST(RigheLunghe, VentiMebibyte) {
  // 20 << 20 bytes of 'x', 20 MiB, far over the limit.
  const std::string lunga = R"({"operazione":"health","testo":")" + std::string(20 << 20, 'x') + "\"}";
  std::string bianca;
  while (bianca.size() < (20u << 20)) bianca += " \xE3\x80\x80\t\xC2\xA0";
  const std::string ingresso =
      lunga + "\n" + salute("1") + "\n" + bianca + "\r\n" + salute("2") + "\n" + lunga;
  const auto esito = esegui(ingresso);
  EXPECT_EQ(esito.out,
            TROPPO_GRANDE + risposta_salute("1") + risposta_salute("2") + TROPPO_GRANDE);
  // The bridge read all of its input, the long lines included.
  EXPECT_EQ(esito.input_taken, ingresso.size());
}

TEST(RigheLunghe, NonUtf8OltreIlLimiteFermaIlServizio) {
  // 6 MiB, over the limit, then a 0xFF byte: invalid UTF-8 ends the service even past the limit,
  // so request "2" is never answered.
  const auto esito = esegui(salute("1") + "\n" + std::string(6 << 20, 'a') + "\xFF\n" +
                            salute("2") + "\n");
  EXPECT_EQ(esito.out, risposta_salute("1"));
}

// The client closes the bridge's standard output and keeps writing: the
// bridge neither dies nor stops reading, and ends with status 0 when its
// input ends.
TEST(UscitaChiusa, IlBridgeContinuaALeggereEFinisceConZero) {
  std::string ingresso;
  while (ingresso.size() < (4u << 20)) {
    // Repeated to at least 4 MiB, so the bridge still has much to answer after its output is
    // closed.
    ingresso += salute("c") + "\n" + R"({"operazione":"protectText","testo":"Mario Rossi"})" "\n";
  }
  // A 5 MiB line over the limit and a final request with no line feed, both of which must still be
  // read.
  ingresso += std::string(5 << 20, 'a') + "\n" + salute("fine");
  // With the output closed, nothing reaches out, yet esegui still requires exit status 0 and empty
  // standard error.
  const auto esito = esegui(ingresso, {.close_output_first = true});
  EXPECT_EQ(esito.input_taken, ingresso.size());  // every byte was read
  EXPECT_EQ(esito.out, "");
}

}  // namespace
}  // namespace karvelon
