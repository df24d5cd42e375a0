// Start-up of the real program: the lines it writes, the warning for an
// address beyond the local host, and the listen failures.
#include <gtest/gtest.h>
#include <netdb.h>

#include <memory>

#include "karvelon/io/descriptor.hpp"
#include "ascolto.hpp"
#include "risposta.hpp"
#include "karvelon/bridge/motore.hpp"
#include "processo_ingress.hpp"

namespace karvelon::ingress {
namespace {

// The second start-up line when no usable destination is set. The tests compare it verbatim.
const std::string NESSUNA_DESTINAZIONE = "nessuna destinazione: il testo protetto viene restituito a chi chiama";
// The three lines printed before the listen line when the address is not local. "{}" stands for
// the listen address as configured.
const std::vector<std::string> AVVISO = {
    "ATTENZIONE: l'ingress ascolta su {} e non solo in locale.",
    "Da qui entrano documenti in chiaro: esporlo alla rete ha senso solo",
    "dietro un proxy che autentica, e la responsabilità è di chi lo configura."};

std::vector<std::string> avviso_per(const std::string& ascolto) {
  auto righe = AVVISO;
  righe[0].replace(righe[0].find("{}"), 2, ascolto);
  return righe;
}

// A POST answered by the engine's refusal shows the program is serving.
void serve_su(io::Descriptor c) {
  // 13 is the exact byte count of {"testo":"x"}, so the whole body is there and the server answers
  // without waiting for more.
  ASSERT_TRUE(prova::invia(c.get(), "POST / HTTP/1.1\r\nContent-Length: 13\r\n\r\n{\"testo\":\"x\"}"));
  // Reading to the close is enough because the server closes the connection after every answer.
  auto r = prova::analizza_risposta(prova::leggi_fino_alla_chiusura(c.get()).dati);
  EXPECT_EQ(r.riga_di_stato, "HTTP/1.1 422 Unprocessable Entity");
  EXPECT_EQ(r.corpo, errore_json(motore::MESSAGGIO_RIFIUTO));
}

void serve_su(std::uint16_t porta) { serve_su(prova::connetti_locale(porta)); }

// A connection to `host`:`porta` through the system resolver, trying its
// addresses in order: "localhost" may stand for 127.0.0.1, for ::1 or for
// both, in either order, and the server listens on one of them.
io::Descriptor connetti_per_nome(const std::string& host, std::uint16_t porta) {
  addrinfo richiesta{};
  // AF_UNSPEC asks for both IPv4 and IPv6 addresses. AI_NUMERICSERV is set because the port is
  // given as decimal text.
  richiesta.ai_family = AF_UNSPEC;
  richiesta.ai_socktype = SOCK_STREAM;
  richiesta.ai_flags = AI_NUMERICSERV;
  addrinfo* lista = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(porta).c_str(), &richiesta, &lista) != 0) {
    ADD_FAILURE() << "cannot resolve " << host;
    return io::Descriptor();
  }
  // Frees the resolver's list on every return below, including the one that hands back a connected
  // socket.
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> proprieta(lista, &::freeaddrinfo);
  for (const addrinfo* a = lista; a != nullptr; a = a->ai_next) {
    // SOCK_CLOEXEC keeps this socket from being inherited across an exec by processes the test
    // starts.
    io::Descriptor presa(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    // When the socket cannot be made or the connect fails, the loop moves on to the next address.
    if (presa.valid() && ::connect(presa.get(), a->ai_addr, a->ai_addrlen) == 0) {
      prova::con_tempo_massimo(presa.get());
      return presa;
    }
  }
  // Reached when every address failed or the list was empty. The invalid Descriptor makes the
  // caller's ASSERT on valid() fail.
  ADD_FAILURE() << "no address of " << host << " accepts on port " << porta;
  return io::Descriptor();
}

// Only a probe: another process may take the port between this bind and the program's own, so the
// tests also check the program's first line.
bool porta_predefinita_libera() {
  auto presa = apri_ascolto("127.0.0.1:8477");
  return presa.has_value();
}

// The default port may be taken by something else on this machine (or by the
// other test that needs it, run in parallel): those tests are then skipped.
const std::string PORTA_PREDEFINITA_OCCUPATA = "Impossibile ascoltare su 127.0.0.1:8477: Address already in use";

TEST(Avvio, WithoutVariablesListensOnTheDefaultAddress) {
  if (!porta_predefinita_libera()) GTEST_SKIP() << "port 8477 is taken on this machine";
  prova::ProcessoIngress p(prova::Ambiente{});
  const auto prima = p.riga();
  if (prima == PORTA_PREDEFINITA_OCCUPATA) GTEST_SKIP() << "port 8477 was taken meanwhile";
  EXPECT_EQ(prima, "karvelon-ingress in ascolto su 127.0.0.1:8477");
  EXPECT_EQ(p.riga(), NESSUNA_DESTINAZIONE);
  // Serving a request proves the process really listens on the announced port.
  serve_su(8477);
}

// The byte 0xff makes the value invalid UTF-8. The variable is then ignored and the default
// address is used, instead of failing as a malformed address.
TEST(Avvio, AListenAddressThatIsNotUtf8CountsAsAbsent) {
  if (!porta_predefinita_libera()) GTEST_SKIP() << "port 8477 is taken on this machine";
  prova::ProcessoIngress p(prova::Ambiente{{"KARVELON_INGRESS_ASCOLTO", "127.0.0.1:\xff"}});
  const auto prima = p.riga();
  if (prima == PORTA_PREDEFINITA_OCCUPATA) GTEST_SKIP() << "port 8477 was taken meanwhile";
  EXPECT_EQ(prima, "karvelon-ingress in ascolto su 127.0.0.1:8477");
  EXPECT_EQ(p.riga(), NESSUNA_DESTINAZIONE);
}

// avvia_in_locale fills porta. The destination text is printed as given: an ftp scheme is not
// refused at start-up.
TEST(Avvio, ADestinationIsAnnouncedAsConfiguredAndNotChecked) {
  std::uint16_t porta = 0;
  auto p = prova::avvia_in_locale({{"KARVELON_INGRESS_DESTINAZIONE", "ftp://altrove/x"}}, porta);
  EXPECT_EQ(p->righe_di_avvio,
            (std::vector<std::string>{"karvelon-ingress in ascolto su 127.0.0.1:" + std::to_string(porta),
                                      "inoltro verso: ftp://altrove/x"}));
  serve_su(porta);  // the engine refuses before any forward
}

// Upper-case scheme and host, an explicit port and a space in the path are all kept: the line
// carries the configured text unchanged.
TEST(Avvio, TheDestinationLineCarriesTheTextAsConfigured) {
  const std::uint16_t porta = prova::porta_libera();
  prova::ProcessoIngress p(prova::Ambiente{{"KARVELON_INGRESS_ASCOLTO", "127.0.0.1:" + std::to_string(porta)},
                            {"KARVELON_INGRESS_DESTINAZIONE", "HTTP://Valle:80/a b"}});
  const auto prima = p.riga();
  // porta_libera only finds a port that was free at that moment. If it was taken meanwhile, the
  // first line is a listen failure and the test skips.
  if (!prima->starts_with("karvelon-ingress in ascolto su ")) GTEST_SKIP() << "port taken meanwhile: " << *prima;
  EXPECT_EQ(prima, "karvelon-ingress in ascolto su 127.0.0.1:" + std::to_string(porta));
  EXPECT_EQ(p.riga(), "inoltro verso: HTTP://Valle:80/a b");
}

// An empty value that is set still counts as a destination, unlike an unset variable. So the
// second line ends right after "inoltro verso: ".
TEST(Avvio, AnEmptyDestinationIsADestination) {
  const std::uint16_t porta = prova::porta_libera();
  prova::ProcessoIngress p(prova::Ambiente{{"KARVELON_INGRESS_ASCOLTO", "127.0.0.1:" + std::to_string(porta)},
                            {"KARVELON_INGRESS_DESTINAZIONE", ""}});
  const auto prima = p.riga();
  if (!prima->starts_with("karvelon-ingress in ascolto su ")) GTEST_SKIP() << "port taken meanwhile: " << *prima;
  EXPECT_EQ(p.riga(), "inoltro verso: ");
}

// The value ends inside a UTF-8 sequence, so it is not UTF-8 and the program acts as if no
// destination were set.
TEST(Avvio, ADestinationThatIsNotUtf8CountsAsAbsent) {
  const std::uint16_t porta = prova::porta_libera();
  prova::ProcessoIngress p(prova::Ambiente{{"KARVELON_INGRESS_ASCOLTO", "127.0.0.1:" + std::to_string(porta)},
                            {"KARVELON_INGRESS_DESTINAZIONE", "http://valle/\xc3"}});
  const auto prima = p.riga();
  if (!prima->starts_with("karvelon-ingress in ascolto su ")) GTEST_SKIP() << "port taken meanwhile: " << *prima;
  EXPECT_EQ(p.riga(), NESSUNA_DESTINAZIONE);
}

TEST(Avvio, AnAddressBeyondTheLocalHostIsWarnedAboutFirst) {
  const std::uint16_t porta = prova::porta_libera();
  const std::string ascolto = "0.0.0.0:" + std::to_string(porta);
  prova::ProcessoIngress p(prova::Ambiente{{"KARVELON_INGRESS_ASCOLTO", ascolto}});
  // Each riga() call returns the next line, so this also checks the order of the warning lines.
  for (const auto& riga : avviso_per(ascolto)) EXPECT_EQ(p.riga(), riga);
  const auto avvio = p.riga();
  if (!avvio->starts_with("karvelon-ingress in ascolto su ")) GTEST_SKIP() << "port taken meanwhile: " << *avvio;
  EXPECT_EQ(avvio, "karvelon-ingress in ascolto su " + ascolto);
  EXPECT_EQ(p.riga(), NESSUNA_DESTINAZIONE);
}

// A name for the local host gets no warning, and the listen line keeps the name as written rather
// than a resolved address.
TEST(Avvio, LocalhostIsNotWarnedAbout) {
  const std::uint16_t porta = prova::porta_libera();
  const std::string ascolto = "localhost:" + std::to_string(porta);
  prova::ProcessoIngress p(prova::Ambiente{{"KARVELON_INGRESS_ASCOLTO", ascolto}});
  const auto avvio = p.riga();
  if (avvio->starts_with("Impossibile ascoltare")) GTEST_SKIP() << "port taken meanwhile: " << *avvio;
  EXPECT_EQ(avvio, "karvelon-ingress in ascolto su " + ascolto);
  io::Descriptor c = connetti_per_nome("localhost", porta);
  ASSERT_TRUE(c.valid());
  serve_su(std::move(c));
}

// A listen value that must fail as malformed, and whether the non-local warning comes before the
// failure line.
struct CasoFallimento {
  const char* nome;
  std::string ascolto;
  bool avviso;
};

class FallimentoAscoltoTest : public ::testing::TestWithParam<CasoFallimento> {};

// Expected output: the warning lines when the case calls for them, then exactly one failure line
// ending in INDIRIZZO_MALFORMATO, then exit status 1.
TEST_P(FallimentoAscoltoTest, ExitsWithStatusOne) {
  const auto& caso = GetParam();
  prova::ProcessoIngress p(prova::Ambiente{{"KARVELON_INGRESS_ASCOLTO", caso.ascolto}});
  std::vector<std::string> attese;
  if (caso.avviso) attese = avviso_per(caso.ascolto);
  attese.push_back("Impossibile ascoltare su " + caso.ascolto + ": " + std::string(INDIRIZZO_MALFORMATO));
  EXPECT_EQ(p.righe_fino_alla_fine(), attese);
  EXPECT_EQ(p.stato_di_uscita(), 1);
}

INSTANTIATE_TEST_SUITE_P(Tabella, FallimentoAscoltoTest,
                         ::testing::Values(CasoFallimento{"SenzaPorta", "127.0.0.1", false},
                                           CasoFallimento{"PortaVuota", "127.0.0.1:", false},
                                           CasoFallimento{"PortaOltre65535", "127.0.0.1:99999", false},
                                           CasoFallimento{"PortaNonDecimale", "127.0.0.1:0x50", false},
                                           CasoFallimento{"Vuoto", "", true},
                                           CasoFallimento{"HostVuoto", ":8477", true}),
                         [](const auto& p) { return std::string(p.param.nome); });

TEST(Avvio, APortInUseFailsWithTheSystemText) {
  std::uint16_t porta = 0;
  auto occupata = prova::ascolta_locale(porta);
  const std::string ascolto = "127.0.0.1:" + std::to_string(porta);
  prova::ProcessoIngress p(prova::Ambiente{{"KARVELON_INGRESS_ASCOLTO", ascolto}});
  EXPECT_EQ(p.righe_fino_alla_fine(),
            std::vector<std::string>{"Impossibile ascoltare su " + ascolto + ": Address already in use"});
  EXPECT_EQ(p.stato_di_uscita(), 1);
}

// The .invalid domain never resolves. The resolver's message differs between systems, so only the
// fixed prefix is checked, plus the presence of some text after it.
TEST(Avvio, AnUnknownNameFailsWithTheResolverText) {
  prova::ProcessoIngress p(prova::Ambiente{{"KARVELON_INGRESS_ASCOLTO", "nome-inesistente.invalid:8477"}});
  auto righe = p.righe_fino_alla_fine();
  ASSERT_EQ(righe.size(), 4u);  // not local: the warning comes first
  EXPECT_TRUE(righe[3].starts_with("Impossibile ascoltare su nome-inesistente.invalid:8477: ")) << righe[3];
  EXPECT_GT(righe[3].size(), std::string("Impossibile ascoltare su nome-inesistente.invalid:8477: ").size());
  EXPECT_EQ(p.stato_di_uscita(), 1);
}

// A setting that is not a number stops the program before it listens. Exactly one configuration
// line names the variable, and the exit status is 1.
TEST(Avvio, ABoundThatIsNotANumberStopsTheStart) {
  prova::ProcessoIngress p(prova::Ambiente{{"KARVELON_INGRESS_ASCOLTO", "127.0.0.1:0"},
                            {"KARVELON_INGRESS_TEMPO_TESTATA_MS", "dieci"}});
  auto righe = p.righe_fino_alla_fine();
  ASSERT_EQ(righe.size(), 1u);
  EXPECT_TRUE(righe[0].starts_with("Configurazione non valida: valore non valido per KARVELON_INGRESS_TEMPO_TESTATA_MS"))
      << righe[0];
  EXPECT_EQ(p.stato_di_uscita(), 1);
}

}  // namespace
}  // namespace karvelon::ingress
