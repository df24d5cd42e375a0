// The real program on a loopback port, spoken to with raw sockets and curl:
// every row of the failure table, the bounds, and the JSON test suite posted
// as bodies.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "karvelon/bridge/motore.hpp"
#include "richiesta.hpp"
#include "risposta.hpp"
#include "servi.hpp"
#include "karvelon/json/reader.hpp"
#include "karvelon/text/utf8.hpp"
#include "processo_ingress.hpp"

namespace karvelon::ingress {
namespace {

using prova::Lettura;
using prova::RispostaHttp;

// inviato_tutto turns false as soon as any write fails, for example when the server has closed
// before the client finished sending.
struct Scambio {
  RispostaHttp risposta;
  Lettura lettura;
  bool inviato_tutto = true;
};

// Sends `prima` in one write, then `resto` from a second thread while the
// answer is read to the close; optionally shuts the sending side afterwards.
Scambio scambia(std::uint16_t porta, const std::string& prima, const std::string& resto = {},
                bool chiudi_invio = false) {
  // The rest of the request is sent from a second thread while this thread reads. The server may
  // answer before the whole request has arrived, and neither side should then stall waiting for
  // the other.
  auto c = prova::connetti_locale(porta);
  Scambio s;
  s.inviato_tutto = prova::invia(c.get(), prima);
  std::thread mittente([&] {
    // The `&& s.inviato_tutto` keeps a failure of the first write from being overwritten by a
    // later success.
    if (!resto.empty()) s.inviato_tutto = prova::invia(c.get(), resto) && s.inviato_tutto;
    // Shutting the write side gives the server end of input, which the table relies on for
    // requests with a short or missing body.
    if (chiudi_invio) ::shutdown(c.get(), SHUT_WR);
  });
  s.lettura = prova::leggi_fino_alla_chiusura(c.get());
  // The join must come before the result is returned, so that inviato_tutto is final and the
  // reference captures are not used after the call ends.
  mittente.join();
  s.risposta = prova::analizza_risposta(s.lettura.dati);
  return s;
}

std::string post(std::string_view corpo) {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" +
         std::string(corpo);
}

// Status line, headers in order, exact body, and the server's close.
void controlla(const Scambio& s, int stato, const std::string& corpo) {
  // The expected status line is built with frase_di_stato, so reason phrases are compared against
  // the same table the server answers from.
  EXPECT_EQ(s.risposta.riga_di_stato, "HTTP/1.1 " + std::to_string(stato) + " " + std::string(frase_di_stato(stato)));
  EXPECT_EQ(s.risposta.intestazioni, prova::intestazioni_attese(corpo.size()));
  EXPECT_EQ(s.risposta.corpo, corpo);
  // errno from the read is printed so that a reset instead of an orderly close can be told apart.
  EXPECT_TRUE(s.lettura.chiusa) << "errno " << s.lettura.errore;
}

const std::string RIFIUTO = errore_json(motore::MESSAGGIO_RIFIUTO);

// One program is started per suite and shared by every test in it. SetUpTestSuite fills porta_
// with the port it listens on, and TearDownTestSuite deletes the handle.
class Ingresso : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { processo_ = prova::avvia_in_locale({}, porta_).release(); }
  static void TearDownTestSuite() {
    delete processo_;
    processo_ = nullptr;
  }
  static std::uint16_t porta_;
  static prova::ProcessoIngress* processo_;
};
std::uint16_t Ingresso::porta_ = 0;
prova::ProcessoIngress* Ingresso::processo_ = nullptr;

struct CasoGrezzo {
  const char* nome;
  std::string richiesta;
  int stato;
  std::string corpo;
};

// Each row is sent in one write followed by a shutdown of the client's sending side, then read to
// the close.
class IngressoGrezzoTest : public Ingresso, public ::testing::WithParamInterface<CasoGrezzo> {};

TEST_P(IngressoGrezzoTest, AnswersAndCloses) {
  const auto& caso = GetParam();
  controlla(scambia(porta_, caso.richiesta, {}, true), caso.stato, caso.corpo);
}

// Builds a bracket nest of the given depth, for example annidati(3) gives "[[[]]]".
std::string annidati(int livelli) { return std::string(livelli, '[') + std::string(livelli, ']'); }

// The 100 X- headers plus Content-Length make 101 header lines, one over the default of 100. The
// 13-byte body matches the announced length.
std::string cento_una_intestazioni() {
  std::string r = "POST / HTTP/1.1\r\n";
  for (int i = 0; i < 100; ++i) r += "X-" + std::to_string(i) + ": v\r\n";
  return r + "Content-Length: 13\r\n\r\n{\"testo\":\"x\"}";
}

// Notable rows: a Content-Length that is missing, zero, negative, non-numeric or has a space
// before the colon all count as no body. Of two Content-Length headers the last one counts, so 7
// bytes are read and MANCA_TESTO follows. The header name is matched without case and its value is
// trimmed, so 12 covers {"testo":""}, which the engine still refuses with 422. A nest of 127
// levels parses, but 128 levels do not.
INSTANTIATE_TEST_SUITE_P(
    Tabella, IngressoGrezzoTest,
    ::testing::Values(
        CasoGrezzo{"Get", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", 400, errore_json(SOLO_POST)},
        CasoGrezzo{"Vuota", "", 400, errore_json(SOLO_POST)},
        CasoGrezzo{"SenzaContentLength", "POST / HTTP/1.1\r\nHost: x\r\n\r\n{\"testo\":\"x\"}", 400,
                   errore_json(CORPO_ASSENTE)},
        CasoGrezzo{"ContentLengthZero", "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 400,
                   errore_json(CORPO_ASSENTE)},
        CasoGrezzo{"ContentLengthNegativo", "POST / HTTP/1.1\r\nContent-Length: -13\r\n\r\n{\"testo\":\"x\"}", 400,
                   errore_json(CORPO_ASSENTE)},
        CasoGrezzo{"ContentLengthNonNumerico", "POST / HTTP/1.1\r\nContent-Length: tredici\r\n\r\n{\"testo\":\"x\"}",
                   400, errore_json(CORPO_ASSENTE)},
        CasoGrezzo{"SpazioPrimaDeiDuePunti", "POST / HTTP/1.1\r\nContent-Length : 13\r\n\r\n{\"testo\":\"x\"}", 400,
                   errore_json(CORPO_ASSENTE)},
        CasoGrezzo{"DueContentLengthContaLUltimo",
                   "POST / HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\n{\"a\":1}", 400,
                   errore_json(MANCA_TESTO)},
        CasoGrezzo{"ContentLengthMaiuscoleESpazi", "POST / HTTP/1.1\r\nCONTENT-length:   12  \r\n\r\n{\"testo\":\"\"}",
                   422, RIFIUTO},
        CasoGrezzo{"OltreIlLimite", "POST / HTTP/1.1\r\nContent-Length: 4194305\r\n\r\n", 400,
                   errore_json(CORPO_TROPPO_GRANDE)},
        CasoGrezzo{"CorpoCortoPoiChiusura", "POST / HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"testo\":", 400,
                   errore_json(CORPO_INCOMPLETO)},
        CasoGrezzo{"CorpoNonUtf8", post("{\"testo\":\"\xe0\x80\xaf\"}"), 400, errore_json(CORPO_NON_UTF8)},
        CasoGrezzo{"IntestazioneNonUtf8", "POST / HTTP/1.1\r\nX-Nome: \xff\r\nContent-Length: 2\r\n\r\n{}", 400,
                   errore_json(RIGA_NON_UTF8)},
        CasoGrezzo{"RigaDiRichiestaNonUtf8", "POST /\xc0\xaf HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", 400,
                   errore_json(RIGA_NON_UTF8)},
        CasoGrezzo{"NonJson", post("testo=ciao"), 400, errore_json(CORPO_NON_JSON)},
        CasoGrezzo{"JsonPoiAltro", post("{\"testo\":\"x\"} e poi"), 400, errore_json(CORPO_NON_JSON)},
        CasoGrezzo{"CentoventottoLivelli", post(annidati(128)), 400, errore_json(CORPO_NON_JSON)},
        CasoGrezzo{"CentoventisetteLivelli", post(annidati(127)), 400, errore_json(MANCA_TESTO)},
        CasoGrezzo{"TestoNumerico", post("{\"testo\":42}"), 400, errore_json(MANCA_TESTO)},
        CasoGrezzo{"ArrayDiTesto", post("[\"testo\"]"), 400, errore_json(MANCA_TESTO)},
        CasoGrezzo{"AltroNome", post("{\"text\":\"x\"}"), 400, errore_json(MANCA_TESTO)},
        CasoGrezzo{"BenFormata", post("{\"testo\":\"Mario Rossi, RSSMRA85T10A562S\"}"), 422, RIFIUTO},
        CasoGrezzo{"RigaDiIntestazioneTroppoLunga",
                   "POST / HTTP/1.1\r\nX-Lunga: " + std::string(70000, 'a') + "\r\nContent-Length: 2\r\n\r\n{}", 400,
                   errore_json(riga_intestazione_troppo_lunga(65536))},
        CasoGrezzo{"RigaDiRichiestaTroppoLunga", "POST /" + std::string(70000, 'a') + " HTTP/1.1\r\n\r\n", 400,
                   errore_json(riga_richiesta_troppo_lunga(65536))},
        CasoGrezzo{"TroppeIntestazioni", cento_una_intestazioni(), 400, errore_json(troppe_intestazioni(100))}),
    [](const auto& p) { return std::string(p.param.nome); });

// The body is exactly LIMITE_CORPO bytes long. Only 1000 bytes go in the first write and the rest
// follow from the second thread, so the test shows the server reads the whole body and every
// client write succeeds.
TEST_F(Ingresso, TheLargestBodyIsReadAndProtected) {
  const std::string inizio = "{\"testo\":\"";
  const std::string fine = "\"}";
  const std::string corpo = inizio + std::string(LIMITE_CORPO - inizio.size() - fine.size(), 'a') + fine;
  ASSERT_EQ(corpo.size(), LIMITE_CORPO);
  const std::string richiesta = post(corpo);
  auto s = scambia(porta_, richiesta.substr(0, 1000), richiesta.substr(1000));
  controlla(s, 422, RIFIUTO);
  EXPECT_TRUE(s.inviato_tutto);
}

// The announced length is one byte over the limit, and the client keeps sending. The server must
// answer with CORPO_TROPPO_GRANDE while letting every client write succeed, so it reads the
// incoming data before closing instead of dropping the connection under the sender.
TEST_F(Ingresso, AnOversizedAnnouncementIsAnsweredWholeWhileTheClientKeepsSending) {
  const std::string testata = "POST / HTTP/1.1\r\nContent-Length: 4194305\r\n\r\n";
  const std::string corpo(LIMITE_CORPO + 1, 'a');
  auto s = scambia(porta_, testata + corpo.substr(0, 1000), corpo.substr(1000));
  controlla(s, 400, errore_json(CORPO_TROPPO_GRANDE));
  EXPECT_TRUE(s.inviato_tutto);
}

// A refused method still has its 200000-byte body taken in before the close, since every write has
// to succeed.
TEST_F(Ingresso, AGetWithABodyIsAnsweredWhole) {
  const std::string corpo(200000, 'b');
  auto s = scambia(porta_, "GET / HTTP/1.1\r\nContent-Length: 200000\r\n\r\n", corpo);
  controlla(s, 400, errore_json(SOLO_POST));
  EXPECT_TRUE(s.inviato_tutto);
}

TEST_F(Ingresso, CurlPostsADocument) {
  const std::string comando = "curl -sS -i -X POST -H 'Content-Type: application/json' --data-binary "
                              "'{\"testo\":\"Codice fiscale RSSMRA85T10A562S\"}' http://127.0.0.1:" +
                              std::to_string(porta_) + "/ 2>&1";
  // stderr is merged into the pipe, so curl's own errors show up in the assertion message. A
  // pclose result of 0 means curl exited successfully, and -i puts the headers in the output for
  // analizza_risposta.
  FILE* tubo = ::popen(comando.c_str(), "r");
  ASSERT_NE(tubo, nullptr);
  std::string uscita;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, tubo)) uscita.append(buffer, n);
  ASSERT_EQ(::pclose(tubo), 0) << uscita;
  auto r = prova::analizza_risposta(uscita);
  EXPECT_EQ(r.riga_di_stato, "HTTP/1.1 422 Unprocessable Entity");
  EXPECT_EQ(r.intestazioni, prova::intestazioni_attese(RIFIUTO.size()));
  EXPECT_EQ(r.corpo, RIFIUTO);
}

// The first connection stops partway through a header name. The second is served in the meantime,
// which shows that connections are not handled one after another. The first still gets its 422
// once its request is completed.
TEST_F(Ingresso, TwoSlowClientsAreServedSideBySide) {
  // The first client stalls halfway through its head; the second is served.
  auto lento = prova::connetti_locale(porta_);
  ASSERT_TRUE(prova::invia(lento.get(), "POST / HTTP/1.1\r\nContent-"));
  controlla(scambia(porta_, post("{\"testo\":\"x\"}")), 422, RIFIUTO);
  ASSERT_TRUE(prova::invia(lento.get(), "Length: 13\r\n\r\n{\"testo\":\"y\"}"));
  auto letto = prova::leggi_fino_alla_chiusura(lento.get());
  EXPECT_TRUE(letto.dati.starts_with("HTTP/1.1 422 Unprocessable Entity\r\n"));
}

TEST_F(Ingresso, NothingIsWrittenOnStandardOutput) {
  controlla(scambia(porta_, post("{\"testo\":\"x\"}")), 422, RIFIUTO);
  // Diagnostics must never reach standard output; uscita_scritta is what the program wrote there.
  EXPECT_EQ(processo_->uscita_scritta(), "");
}

// What the server answers to a body, as its reading rules give it.
std::pair<int, std::string> atteso_per(const std::string& corpo) {
  if (corpo.empty()) return {400, errore_json(CORPO_ASSENTE)};
  if (!text::is_valid_utf8(corpo)) return {400, errore_json(CORPO_NON_UTF8)};
  auto valore = json::parse(corpo);
  if (!valore) return {400, errore_json(CORPO_NON_JSON)};
  if (valore->is_object()) {
    for (auto it = valore->members.rbegin(); it != valore->members.rend(); ++it) {
      if (it->key == "testo") return it->value.is_string() ? std::pair{422, RIFIUTO} : std::pair{400, errore_json(MANCA_TESTO)};
    }
  }
  return {400, errore_json(MANCA_TESTO)};
}

// The files are sorted so that failures come in a stable order. Every file is checked against
// atteso_per. Beyond that, "y_" files must parse and end in MANCA_TESTO, "n_" files must fail as
// non-JSON or non-UTF-8 (or, if empty, as no body), and other prefixes get only the atteso_per
// check.
TEST_F(Ingresso, EveryFileOfTheJsonTestSuiteAsABody) {
  const std::filesystem::path cartella = KARVELON_JSON_SUITE_DIR;
  std::vector<std::filesystem::path> file;
  for (const auto& voce : std::filesystem::directory_iterator(cartella)) file.push_back(voce.path());
  std::sort(file.begin(), file.end());
  ASSERT_FALSE(file.empty());
  for (const auto& percorso : file) {
    std::ifstream in(percorso, std::ios::binary);
    const std::string corpo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string nome = percorso.filename().string();
    SCOPED_TRACE(nome);
    auto s = scambia(porta_, post(corpo));
    const auto [stato, atteso] = atteso_per(corpo);
    controlla(s, stato, atteso);
    if (nome.starts_with("y_")) {
      EXPECT_TRUE(json::parse(corpo).has_value());
      EXPECT_EQ(stato, 400);  // no file of the suite holds a string "testo"
      EXPECT_EQ(s.risposta.corpo, errore_json(MANCA_TESTO));
    } else if (nome.starts_with("n_")) {
      const std::string errore = s.risposta.corpo;
      EXPECT_TRUE(errore == errore_json(CORPO_NON_JSON) || errore == errore_json(CORPO_NON_UTF8) ||
                  (corpo.empty() && errore == errore_json(CORPO_ASSENTE)))
          << errore;
    }
  }
}

// A program with short bounds, for the clients that stall.
class IngressoConLimitiBrevi : public ::testing::Test {
 protected:
  // SetUp, rather than a suite-wide start, gives each test a program of its own, so connections
  // stalled by one test cannot hold places in the next.
  void SetUp() override {
    processo_ = prova::avvia_in_locale({{"KARVELON_INGRESS_TEMPO_TESTATA_MS", "500"},
                                        {"KARVELON_INGRESS_TEMPO_RICHIESTA_MS", "800"},
                                        {"KARVELON_INGRESS_TEMPO_SCARICO_MS", "200"},
                                        {"KARVELON_INGRESS_MAX_CONNESSIONI", "2"}},
                                       porta_);
  }
  std::uint16_t porta_ = 0;
  std::unique_ptr<prova::ProcessoIngress> processo_;
};

TEST_F(IngressoConLimitiBrevi, AStalledHeadIsClosed) {
  // The head never ends, so after the 500 ms head bound the answer is TESTATA_SCADUTA.
  auto s = scambia(porta_, "POST / HTTP/1.1\r\nContent-Le");
  controlla(s, 400, errore_json(TESTATA_SCADUTA));
}

TEST_F(IngressoConLimitiBrevi, AStalledBodyIsClosed) {
  // The client announces 20 bytes but sends only the first 8, so the 800 ms request bound fires
  // with RICHIESTA_SCADUTA.
  auto s = scambia(porta_, "POST / HTTP/1.1\r\nContent-Length: 20\r\n\r\n{\"testo\"");
  controlla(s, 400, errore_json(RICHIESTA_SCADUTA));
}

TEST_F(IngressoConLimitiBrevi, ConnectionsBeyondTheBoundWaitForAPlace) {
  // Two stalled connections take both places; the third is served only once
  // one of them has been answered and closed.
  auto primo = prova::connetti_locale(porta_);
  auto secondo = prova::connetti_locale(porta_);
  ASSERT_TRUE(prova::invia(primo.get(), "POST"));
  ASSERT_TRUE(prova::invia(secondo.get(), "POST"));
  // This blocks until a place frees up, which happens when one of the two stalled heads times out
  // after 500 ms and is answered and closed.
  auto terzo = scambia(porta_, post("{\"testo\":\"x\"}"));
  controlla(terzo, 422, RIFIUTO);
  // poll with a zero timeout checks, without waiting, that at least one of the first two already
  // has its answer or close to read by the time the third was served.
  pollfd attese[2] = {{primo.get(), POLLIN, 0}, {secondo.get(), POLLIN, 0}};
  EXPECT_GT(::poll(attese, 2, 0), 0) << "the third was served while both places were taken";
  for (auto* c : {&primo, &secondo}) {
    auto letto = prova::leggi_fino_alla_chiusura(c->get());
    EXPECT_EQ(prova::analizza_risposta(letto.dati).corpo, errore_json(TESTATA_SCADUTA));
  }
}

// The program gets a descriptor allowance of 5 and six clients connect at once. No connection may
// fail outright: each one gets a 400 whose body is the system's text for running out of
// descriptors, and the accept loop keeps going.
TEST(IngressoSenzaDescrittori, ASecondHandleThatCannotBeMadeIsA400AndTheLoopGoesOn) {
#ifdef __SANITIZE_ADDRESS__
  // This is skipped under the address sanitizer, whose own checks need the descriptors the test
  // uses up.
  GTEST_SKIP() << "the sanitizers' own checks need descriptors this test leaves none of";
#endif
  // Descriptors 0-2, the listening socket and one connection fill the
  // allowance: the reading handle cannot be made, and accepting a second
  // connection at once fails until the first is closed.
  std::uint16_t porta = 0;
  // The short drain bound of 100 ms shortens each close, so descriptors are returned quickly and
  // the waiting clients get accepted.
  auto processo = prova::avvia_in_locale({{"KARVELON_INGRESS_TEMPO_SCARICO_MS", "100"}}, porta, 5);
  std::vector<std::thread> clienti;
  std::vector<Scambio> scambi(6);
  std::atomic<int> mancate{0};
  for (auto& s : scambi) {
    clienti.emplace_back([&s, &mancate, porta] {
      try {
        s = scambia(porta, post("{\"testo\":\"x\"}"));
      } catch (const std::exception&) {
        ++mancate;
      }
    });
  }
  for (auto& t : clienti) t.join();
  // A zero count here means every client reached an answer, so the loop recovered after each
  // failed accept.
  ASSERT_EQ(mancate.load(), 0);
  for (const auto& s : scambi) controlla(s, 400, errore_json("Too many open files"));
}

}  // namespace
}  // namespace karvelon::ingress
