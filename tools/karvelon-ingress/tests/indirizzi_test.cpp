// Reading the listen address, the destination, the local-only test and the
// bound settings.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>

#include "ascolto.hpp"
#include "configurazione.hpp"
#include "inoltra.hpp"
#include "limiti.hpp"

namespace karvelon::ingress {
namespace {

// One row of the listen-address table; when atteso is empty the parser must fail, and must fail
// with INDIRIZZO_MALFORMATO rather than any other text.
struct CasoAscolto {
  const char* testo;
  std::optional<IndirizzoAscolto> atteso;  // nothing: malformed
};

class IndirizzoAscoltoTest : public ::testing::TestWithParam<CasoAscolto> {};

TEST_P(IndirizzoAscoltoTest, HostAndDecimalPortOrMalformed) {
  const auto& caso = GetParam();
  auto letto = analizza_indirizzo_ascolto(caso.testo);
  if (caso.atteso) {
    // The parser's own error text is streamed on failure, so a row that was expected to parse
    // shows why it did not.
    ASSERT_TRUE(letto.has_value()) << caso.testo << ": " << letto.error();
    EXPECT_EQ(*letto, *caso.atteso);
  } else {
    ASSERT_FALSE(letto.has_value()) << caso.testo;
    EXPECT_EQ(letto.error(), INDIRIZZO_MALFORMATO);
  }
}

// From the rows, the port is the text after the last colon, so "::1:8080" splits into host "::1"
// and port 8080. Square brackets around the host are removed, but an empty host, bracketed or not,
// is malformed. The port must be plain decimal digits with no sign or spaces, leading zeros are
// allowed ("00080" gives 80), and the value must be 0 to 65535. Overflowing digit strings are
// refused rather than wrapped.
INSTANTIATE_TEST_SUITE_P(
    Tabella, IndirizzoAscoltoTest,
    ::testing::Values(CasoAscolto{"127.0.0.1:8477", IndirizzoAscolto{"127.0.0.1", 8477}},
                      CasoAscolto{"localhost:9000", IndirizzoAscolto{"localhost", 9000}},
                      CasoAscolto{"0.0.0.0:0", IndirizzoAscolto{"0.0.0.0", 0}},
                      CasoAscolto{"127.0.0.1:65535", IndirizzoAscolto{"127.0.0.1", 65535}},
                      CasoAscolto{"127.0.0.1:00080", IndirizzoAscolto{"127.0.0.1", 80}},
                      CasoAscolto{"[::1]:8080", IndirizzoAscolto{"::1", 8080}},
                      CasoAscolto{"::1:8080", IndirizzoAscolto{"::1", 8080}},
                      CasoAscolto{"host.example:1", IndirizzoAscolto{"host.example", 1}},
                      CasoAscolto{"127.0.0.1", std::nullopt}, CasoAscolto{"127.0.0.1:", std::nullopt},
                      CasoAscolto{"127.0.0.1:99999", std::nullopt}, CasoAscolto{"127.0.0.1:65536", std::nullopt},
                      CasoAscolto{"127.0.0.1:+80", std::nullopt}, CasoAscolto{"127.0.0.1:-1", std::nullopt},
                      CasoAscolto{"127.0.0.1: 80", std::nullopt}, CasoAscolto{"127.0.0.1:80 ", std::nullopt},
                      CasoAscolto{"127.0.0.1:8o", std::nullopt},
                      CasoAscolto{"127.0.0.1:184467440737095516160", std::nullopt},
                      CasoAscolto{":8080", std::nullopt}, CasoAscolto{"[]:8080", std::nullopt},
                      CasoAscolto{"", std::nullopt}));

// The reserved .invalid domain never resolves, so the name is well formed but unknown. The error
// must be non-empty resolver text, not INDIRIZZO_MALFORMATO, which keeps the two failures apart.
TEST(AperturaAscolto, FailsWithTheResolverTextForAnUnknownName) {
  auto presa = apri_ascolto("nome-inesistente.invalid:0");
  ASSERT_FALSE(presa.has_value());
  EXPECT_FALSE(presa.error().empty());
  EXPECT_NE(presa.error(), INDIRIZZO_MALFORMATO);
}

// Port 0 makes the system choose a free port. getsockname reads that port back so that a second
// listener can be pointed at the same port while the first is still open.
TEST(AperturaAscolto, ListensOnAnIpLiteralAndRefusesAPortInUse) {
  auto prima = apri_ascolto("127.0.0.1:0");
  ASSERT_TRUE(prima.has_value()) << prima.error();
  sockaddr_storage a{};
  socklen_t n = sizeof a;
  ASSERT_EQ(::getsockname(prima->get(), reinterpret_cast<sockaddr*>(&a), &n), 0);
  // The cast to sockaddr_in holds because the literal bound here is IPv4.
  const int porta = ntohs(reinterpret_cast<sockaddr_in&>(a).sin_port);
  auto seconda = apri_ascolto("127.0.0.1:" + std::to_string(porta));
  ASSERT_FALSE(seconda.has_value());
  // The refusal is reported as the system's error text for EADDRINUSE, not as a program-specific
  // code.
  EXPECT_EQ(seconda.error(), "Address already in use");
}

// One row of the destination table: the URL text and the host, port and path it must split into.
struct CasoDestinazione {
  const char* testo;
  Destinazione attesa;
};

class DestinazioneTest : public ::testing::TestWithParam<CasoDestinazione> {};

TEST_P(DestinazioneTest, SplitsHostPortAndPath) {
  auto letta = analizza_destinazione(GetParam().testo);
  ASSERT_TRUE(letta.has_value()) << GetParam().testo;
  EXPECT_EQ(*letta, GetParam().attesa) << GetParam().testo;
}

// The rows pin these rules. The host runs up to the first '/', and the port comes after the last
// colon before it, so "a:1:2" gives host "a:1" and port 2, and user info stays inside the host.
// Unlike the listen parser, a leading '+' is accepted. An empty, non-numeric, negative or
// out-of-range port falls back to 80, and the colon and its text are still cut from the host. A
// missing path becomes "/", while query and fragment stay in the path. Case is kept, and an empty
// host is not refused.
INSTANTIATE_TEST_SUITE_P(
    Tabella, DestinazioneTest,
    ::testing::Values(
        CasoDestinazione{"http://10.0.0.5:9000/ricevi/qui", {"10.0.0.5", 9000, "/ricevi/qui"}},
        CasoDestinazione{"http://valle.example", {"valle.example", 80, "/"}},
        CasoDestinazione{"http://valle.example/", {"valle.example", 80, "/"}},
        CasoDestinazione{"http://valle.example:8080", {"valle.example", 8080, "/"}},
        CasoDestinazione{"http://valle.example/a?x=1#f", {"valle.example", 80, "/a?x=1#f"}},
        CasoDestinazione{"http://valle.example:81/a:b/c", {"valle.example", 81, "/a:b/c"}},
        CasoDestinazione{"http://valle.example:+81/", {"valle.example", 81, "/"}},
        CasoDestinazione{"http://valle.example:0/", {"valle.example", 0, "/"}},
        CasoDestinazione{"http://valle.example:65535/", {"valle.example", 65535, "/"}},
        CasoDestinazione{"http://valle.example:65536/", {"valle.example", 80, "/"}},
        CasoDestinazione{"http://valle.example:99999999999999999999999/", {"valle.example", 80, "/"}},
        CasoDestinazione{"http://valle.example:abc/", {"valle.example", 80, "/"}},
        CasoDestinazione{"http://valle.example:/", {"valle.example", 80, "/"}},
        CasoDestinazione{"http://valle.example:-1/", {"valle.example", 80, "/"}},
        CasoDestinazione{"http://utente:pw@valle.example:82/", {"utente:pw@valle.example", 82, "/"}},
        CasoDestinazione{"http://a:1:2/", {"a:1", 2, "/"}},
        CasoDestinazione{"http:///x", {"", 80, "/x"}},
        CasoDestinazione{"http://", {"", 80, "/"}},
        CasoDestinazione{"http://Valle.Example:90/P", {"Valle.Example", 90, "/P"}}));

class SchemaRifiutatoTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SchemaRifiutatoTest, OnlyLowerCaseHttpIsAccepted) {
  auto letta = analizza_destinazione(GetParam());
  ASSERT_FALSE(letta.has_value()) << GetParam();
  EXPECT_EQ(letta.error(), SOLO_HTTP);
}

INSTANTIATE_TEST_SUITE_P(Tabella, SchemaRifiutatoTest,
                         ::testing::Values("HTTP://valle.example/", "Http://valle.example/", "https://valle.example/",
                                           "ftp://valle.example/", "http:/valle.example", "valle.example:80",
                                           " http://valle.example/", ""));

struct CasoLocale {
  const char* ascolto;
  bool locale;
};

class SoloLocaleTest : public ::testing::TestWithParam<CasoLocale> {};

TEST_P(SoloLocaleTest, NineByteCaseSensitivePrefix) {
  EXPECT_EQ(ascolto_solo_locale(GetParam().ascolto), GetParam().locale) << GetParam().ascolto;
}

INSTANTIATE_TEST_SUITE_P(Tabella, SoloLocaleTest,
                         ::testing::Values(CasoLocale{"127.0.0.1:8477", true}, CasoLocale{"127.0.0.1", true},
                                           CasoLocale{"127.0.0.10:80", true}, CasoLocale{"localhost:9000", true},
                                           CasoLocale{"localhost.lan:80", true}, CasoLocale{"localhost", true},
                                           CasoLocale{"LOCALHOST:80", false}, CasoLocale{"127.0.0.2:80", false},
                                           CasoLocale{"0.0.0.0:9000", false}, CasoLocale{"[::1]:80", false},
                                           CasoLocale{"127.0.0.", false}, CasoLocale{"localhos", false},
                                           CasoLocale{"", false}));

// The address is echoed exactly as configured, and the warning is exactly three lines, each ending
// in a newline.
TEST(AvvisoNonLocale, ThreeLinesWithTheAddressAsConfigured) {
  EXPECT_EQ(avviso_non_locale("0.0.0.0:9000"),
            "ATTENZIONE: l'ingress ascolta su 0.0.0.0:9000 e non solo in locale.\n"
            "Da qui entrano documenti in chiaro: esporlo alla rete ha senso solo\n"
            "dietro un proxy che autentica, e la responsabilità è di chi lo configura.\n");
}

using Ambiente = std::map<std::string, std::string>;

// Adapts a map to the lookup callback that limiti_da_ambiente takes. An absent name yields
// nullopt, which is kept distinct from a name set to the empty string; the empty string is
// refused, as the invalid-value table shows.
std::expected<Limiti, std::string> limiti_da(const Ambiente& ambiente) {
  return limiti_da_ambiente([&](const char* nome) -> std::optional<std::string> {
    auto it = ambiente.find(nome);
    if (it == ambiente.end()) return std::nullopt;
    return it->second;
  });
}

// With nothing set, every one of the twelve bounds takes its default. Later tests rely on these
// defaults: 65536 bytes per line, 100 header lines and 4194304 bytes.
TEST(LimitiDaAmbiente, DefaultsWhenNothingIsSet) {
  auto limiti = limiti_da({});
  ASSERT_TRUE(limiti.has_value());
  EXPECT_EQ(limiti->max_connessioni, 1024u);
  EXPECT_EQ(limiti->tempo_testata, std::chrono::milliseconds(10000));
  EXPECT_EQ(limiti->tempo_richiesta, std::chrono::milliseconds(30000));
  EXPECT_EQ(limiti->tempo_risposta, std::chrono::milliseconds(30000));
  EXPECT_EQ(limiti->max_riga, 65536u);
  EXPECT_EQ(limiti->max_righe_testata, 100u);
  EXPECT_EQ(limiti->tempo_scarico, std::chrono::milliseconds(2000));
  EXPECT_EQ(limiti->max_scarico, 4194304u);
  EXPECT_EQ(limiti->tempo_connessione_inoltro, std::chrono::milliseconds(10000));
  EXPECT_EQ(limiti->tempo_inoltro, std::chrono::milliseconds(30000));
  EXPECT_EQ(limiti->max_risposta_inoltro, 1048576u);
  EXPECT_EQ(limiti->pausa_accettazione, std::chrono::milliseconds(100));
}

// Each of the twelve variables sets exactly one field. Whether zero is allowed depends on the
// variable: TEMPO_SCARICO_MS accepts "0" here, while the invalid-value table refuses "0" for
// TEMPO_TESTATA_MS and MAX_CONNESSIONI.
TEST(LimitiDaAmbiente, EachVariableSetsItsBound) {
  auto limiti = limiti_da({{"KARVELON_INGRESS_MAX_CONNESSIONI", "7"},
                           {"KARVELON_INGRESS_TEMPO_TESTATA_MS", "500"},
                           {"KARVELON_INGRESS_TEMPO_RICHIESTA_MS", "600"},
                           {"KARVELON_INGRESS_TEMPO_RISPOSTA_MS", "700"},
                           {"KARVELON_INGRESS_MAX_RIGA", "80"},
                           {"KARVELON_INGRESS_MAX_RIGHE_TESTATA", "3"},
                           {"KARVELON_INGRESS_TEMPO_SCARICO_MS", "0"},
                           {"KARVELON_INGRESS_MAX_SCARICO", "9"},
                           {"KARVELON_INGRESS_TEMPO_CONNESSIONE_INOLTRO_MS", "11"},
                           {"KARVELON_INGRESS_TEMPO_INOLTRO_MS", "12"},
                           {"KARVELON_INGRESS_MAX_RISPOSTA_INOLTRO", "13"},
                           {"KARVELON_INGRESS_PAUSA_ACCETTAZIONE_MS", "14"}});
  ASSERT_TRUE(limiti.has_value()) << limiti.error();
  EXPECT_EQ(limiti->max_connessioni, 7u);
  EXPECT_EQ(limiti->tempo_testata, std::chrono::milliseconds(500));
  EXPECT_EQ(limiti->tempo_richiesta, std::chrono::milliseconds(600));
  EXPECT_EQ(limiti->tempo_risposta, std::chrono::milliseconds(700));
  EXPECT_EQ(limiti->max_riga, 80u);
  EXPECT_EQ(limiti->max_righe_testata, 3u);
  EXPECT_EQ(limiti->tempo_scarico, std::chrono::milliseconds(0));
  EXPECT_EQ(limiti->max_scarico, 9u);
  EXPECT_EQ(limiti->tempo_connessione_inoltro, std::chrono::milliseconds(11));
  EXPECT_EQ(limiti->tempo_inoltro, std::chrono::milliseconds(12));
  EXPECT_EQ(limiti->max_risposta_inoltro, 13u);
  EXPECT_EQ(limiti->pausa_accettazione, std::chrono::milliseconds(14));
}

class LimiteNonValidoTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

// Each failure message must contain the offending variable's name, so an operator can find which
// setting was refused.
TEST_P(LimiteNonValidoTest, NamesTheVariable) {
  auto [nome, valore] = GetParam();
  auto limiti = limiti_da({{nome, valore}});
  ASSERT_FALSE(limiti.has_value()) << nome << "=" << valore;
  EXPECT_NE(limiti.error().find(nome), std::string::npos) << limiti.error();
}

// The refused values are: zero or negative connections, 3000000000 connections as beyond range,
// empty text, a unit suffix, a zero header time, 86400001 ms (one more than 24 × 3600 × 1000) for
// TEMPO_INOLTRO_MS, and a leading '+' or space.
INSTANTIATE_TEST_SUITE_P(
    Tabella, LimiteNonValidoTest,
    ::testing::Values(std::pair{"KARVELON_INGRESS_MAX_CONNESSIONI", "0"},
                      std::pair{"KARVELON_INGRESS_MAX_CONNESSIONI", "-1"},
                      std::pair{"KARVELON_INGRESS_MAX_CONNESSIONI", "3000000000"},
                      std::pair{"KARVELON_INGRESS_TEMPO_TESTATA_MS", ""},
                      std::pair{"KARVELON_INGRESS_TEMPO_TESTATA_MS", "10s"},
                      std::pair{"KARVELON_INGRESS_TEMPO_TESTATA_MS", "0"},
                      std::pair{"KARVELON_INGRESS_TEMPO_INOLTRO_MS", "86400001"},
                      std::pair{"KARVELON_INGRESS_MAX_RIGA", "+5"},
                      std::pair{"KARVELON_INGRESS_MAX_RISPOSTA_INOLTRO", " 5"}));

}  // namespace
}  // namespace karvelon::ingress
