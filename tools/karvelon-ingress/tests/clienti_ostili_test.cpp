// The pieces that keep misbehaving clients in bounds: when a head read so far
// comes to its end, how descriptors are shared out, the bound on body bytes,
// the new settings, and when "100 Continue" is sent.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <thread>

#include "karvelon/io/deadline.hpp"
#include "bilancio_corpi.hpp"
#include "coppia_di_prese.hpp"
#include "descrittori_disponibili.hpp"
#include "richiesta.hpp"
#include "risposta.hpp"
#include "servi.hpp"
#include "lettura_richiesta.hpp"

namespace karvelon::ingress {
namespace {

using namespace std::chrono_literals;

// --- testata_decisa --------------------------------------------------------

struct CasoTestata {
  const char* nome;
  std::string letti;
  // True when the bytes read so far already settle the head, as complete or as refused, so reading
  // need not wait for more.
  bool decisa;
};

class TestataDecisaTest : public ::testing::TestWithParam<CasoTestata> {};

// Small limits keep the length and count cases short: lines of at most 20 bytes and at most two
// header lines.
TEST_P(TestataDecisaTest, AsReadingTheHeadWouldFind) {
  Limiti limiti;
  limiti.max_riga = 20;
  limiti.max_righe_testata = 2;
  EXPECT_EQ(testata_decisa(GetParam().letti, limiti), GetParam().decisa);
}

// A head is decided when an empty or all-white-space line ends it. It is also decided when it is
// already wrong: not POST, a request line too short, bytes not UTF-8, more than two headers, or a
// line past max_riga. A head that could still grow into a valid one is undecided. For example,
// "POST " plus 15 'a' is 20 bytes and stays open even with its CR. "POST " plus 16 'a' is 21 bytes
// and is refused once its CRLF arrives.
INSTANTIATE_TEST_SUITE_P(
    Tabella, TestataDecisaTest,
    ::testing::Values(CasoTestata{"Niente", "", false},
                      CasoTestata{"MetaRigaDiRichiesta", "POST / HT", false},
                      CasoTestata{"SoloRigaDiRichiesta", "POST / HTTP/1.1\r\n", false},
                      CasoTestata{"UnaIntestazione", "POST /\r\nHost: x\r\n", false},
                      CasoTestata{"RigaVuotaCrLf", "POST /\r\nHost: x\r\n\r\n", true},
                      CasoTestata{"RigaVuotaLf", "POST /\nHost: x\n\n", true},
                      CasoTestata{"RigaDiSpazi", "POST /\r\n \t \r\n", true},
                      CasoTestata{"RigaDiSpaziUnicode", "POST /\r\n\xc2\xa0\r\n", true},
                      CasoTestata{"NonPost", "GET / HTTP/1.1\r\n", true},
                      CasoTestata{"RigaCorta", "PO\n", true},
                      CasoTestata{"RigaDiRichiestaNonUtf8", "POST /\xff\r\n", true},
                      CasoTestata{"IntestazioneNonUtf8", "POST /\r\nX: \xc0\xaf\r\n", true},
                      CasoTestata{"TroppeIntestazioni", "POST /\r\nA: 1\r\nB: 2\r\nC: 3\r\n", true},
                      CasoTestata{"DueIntestazioniAncoraAperta", "POST /\r\nA: 1\r\nB: 2\r\n", false},
                      // max_riga 20: a line may hold 20 bytes, its CR and its LF.
                      CasoTestata{"RigaAlLimiteAperta", "POST " + std::string(15, 'a') + "\r", false},
                      CasoTestata{"RigaOltreIlLimiteAperta", "POST " + std::string(17, 'a') + "\r", true},
                      CasoTestata{"RigaAlLimiteChiusa", "POST " + std::string(15, 'a') + "\r\n", false},
                      CasoTestata{"RigaOltreIlLimiteChiusa", "POST " + std::string(16, 'a') + "\r\n", true}),
    [](const auto& p) { return std::string(p.param.nome); });

// The reading itself agrees: on a head cut where testata_decisa says it is
// not decided, reading waits (and runs out of time); where it is decided,
// reading answers without waiting.
TEST(TestataDecisa, AgreesWithReadingOnEveryCut) {
  Limiti limiti;
  // Each undecided cut waits only 50ms before reading fails with TESTATA_SCADUTA.
  limiti.tempo_testata = 50ms;
  // Three heads: a complete POST with its body, a non-POST, and a head whose header value is
  // multi-byte UTF-8 and which ends with a line of spaces followed by more bytes.
  const std::string testate[] = {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}",
                                 "GET / HTTP/1.1\r\n\r\n", "POST /\r\nX: \xc3\xa8\r\n  \r\nrest"};
  for (const std::string& testata : testate) {
    // Every prefix from empty to whole is tried, including cuts inside multi-byte characters and
    // inside CRLF pairs.
    for (std::size_t taglio = 0; taglio <= testata.size(); ++taglio) {
      const std::string letti = testata.substr(0, taglio);
      SCOPED_TRACE(letti);
      // A fresh socket pair for each cut. The client side sends nothing, so the outcome rests only
      // on the bytes handed over as already read.
      auto c = prova::coppia_di_prese();
      auto letta = leggi_richiesta_accolta(c.server.get(), limiti, io::Clock::now(), letti, nullptr);
      // Only a head timeout counts as undecided. A request read, or any other error, counts as
      // decided.
      const bool scaduta = !letta && letta.error().messaggio == TESTATA_SCADUTA;
      EXPECT_EQ(testata_decisa(letti, limiti), !scaduta);
    }
  }
}

// --- ripartisci_descrittori ------------------------------------------------

struct CasoRipartizione {
  // Descriptors available, descriptors each served connection needs, and the two configured
  // maxima; then the expected places and waiting slots.
  std::size_t disponibili, per_posto, max_posti, max_in_attesa;
  std::size_t posti, in_attesa;
};

class RipartizioneTest : public ::testing::TestWithParam<CasoRipartizione> {};

TEST_P(RipartizioneTest, FitsTheDescriptors) {
  const auto& c = GetParam();
  const Ripartizione r = ripartisci_descrittori(c.disponibili, c.per_posto, c.max_posti, c.max_in_attesa);
  EXPECT_EQ(r.posti, c.posti);
  EXPECT_EQ(r.in_attesa, c.in_attesa);
  // The budget check holds only when at least one place can be paid for. Below that, one place is
  // still granted, as the last two rows show.
  if (c.disponibili >= c.per_posto) {
    EXPECT_LE(r.posti * c.per_posto + r.in_attesa, c.disponibili);
  }
}

// 6144 = 1024*2 + 4096 fits both maxima exactly, and 6143 takes the missing descriptor from the
// waiting slots. With 1000 descriptors at 2 each: 375*2 + 250 = 1000. At 3 each: 250*3 + 250 =
// 1000. With no waiting allowed, all 1000 go to places: 500. With 0 or 1 descriptors one place is
// kept.
INSTANTIATE_TEST_SUITE_P(Tabella, RipartizioneTest,
                         ::testing::Values(CasoRipartizione{1000000, 2, 1024, 4096, 1024, 4096},
                                           CasoRipartizione{6144, 2, 1024, 4096, 1024, 4096},
                                           CasoRipartizione{6143, 2, 1024, 4096, 1024, 4095},
                                           CasoRipartizione{1000, 2, 1024, 4096, 375, 250},
                                           CasoRipartizione{1000, 3, 1024, 4096, 250, 250},
                                           CasoRipartizione{1000, 2, 1024, 0, 500, 0},
                                           CasoRipartizione{1, 2, 1024, 4096, 1, 0},
                                           CasoRipartizione{0, 2, 1024, 4096, 1, 0}));

// Empty when nothing was lowered. Otherwise there is one newline-ended line per lowered bound,
// giving the descriptor count and the old and new value.
TEST(AvvisoLimitiRidotti, NamesOnlyWhatWasLowered) {
  EXPECT_EQ(avviso_limiti_ridotti(1024, {1024, 4096}, {1024, 4096}), "");
  EXPECT_EQ(avviso_limiti_ridotti(1024, {1024, 4096}, {375, 250}),
            "karvelon-ingress: con 1024 descrittori le connessioni servite insieme scendono da 1024 a 375\n"
            "karvelon-ingress: con 1024 descrittori le connessioni in attesa della testata scendono da 4096 a 250\n");
}

// --- BilancioCorpi -----------------------------------------------------------

TEST(BilancioCorpi, BooksWhatFitsAndGivesItBack) {
  // One bound of 100 bytes shared by every booking made on it.
  BilancioCorpi bilancio(100);
  {
    // The returned value holds the booking. Leaving the block gives the room back, as the check
    // after it shows.
    auto a = bilancio.prenota(60, io::Clock::now());
    ASSERT_TRUE(a.has_value());
    // 60 + 41 exceeds 100, so the call waits until its deadline, 20ms away, and then fails.
    EXPECT_FALSE(bilancio.prenota(41, io::Clock::now() + 20ms).has_value());
    // 60 + 40 = 100 fits exactly: a booking may fill the bound to the last byte.
    auto b = bilancio.prenota(40, io::Clock::now());
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(bilancio.prenotati(), 100u);
  }
  EXPECT_EQ(bilancio.prenotati(), 0u);
  // 101 can never fit in 100, so the call fails at once instead of waiting out the hour.
  EXPECT_FALSE(bilancio.prenota(101, io::Clock::now() + 1h).has_value());  // never fits: at once
}

TEST(BilancioCorpi, AWaitingBookingGetsTheRoomWhenItIsGivenBack) {
  BilancioCorpi bilancio(100);
  auto a = bilancio.prenota(100, io::Clock::now());
  ASSERT_TRUE(a.has_value());
  // The booking of 50 runs on another thread and blocks while all 100 bytes are held.
  auto attesa = std::async(std::launch::async, [&] { return bilancio.prenota(50, io::Clock::now() + 60s).has_value(); });
  // Not finished after 50ms: the booking waits rather than failing.
  EXPECT_EQ(attesa.wait_for(50ms), std::future_status::timeout);
  // Giving back the first booking makes room, and the waiting booking then succeeds.
  a.reset();
  EXPECT_TRUE(attesa.get());
  EXPECT_EQ(bilancio.prenotati(), 0u);  // the waiter's booking went with its result
}

// --- Settings ------------------------------------------------------------------

std::expected<Limiti, std::string> limiti_da(const std::map<std::string, std::string>& ambiente) {
  // Gives limiti_da_ambiente a lookup over the map, so settings are tested without touching the
  // process environment. A name that is absent reads as unset.
  return limiti_da_ambiente([&](const char* nome) -> std::optional<std::string> {
    auto it = ambiente.find(nome);
    if (it == ambiente.end()) return std::nullopt;
    return it->second;
  });
}

TEST(LimitiOstili, DefaultsAndValues) {
  auto predefiniti = limiti_da({});
  ASSERT_TRUE(predefiniti.has_value());
  // Defaults: 268435456 bytes (256 MiB) for all bodies held together, 4096 waiting heads, and 100
  // Continue enabled.
  EXPECT_EQ(predefiniti->max_corpi, 268435456u);
  EXPECT_EQ(predefiniti->max_in_attesa, 4096u);
  EXPECT_EQ(predefiniti->continua, 1u);
  // Zero is accepted both for waiting heads and for the Continue setting.
  auto dati = limiti_da({{"KARVELON_INGRESS_MAX_CORPI", "5000"},
                         {"KARVELON_INGRESS_MAX_IN_ATTESA", "0"},
                         {"KARVELON_INGRESS_CONTINUA", "0"}});
  ASSERT_TRUE(dati.has_value()) << dati.error();
  EXPECT_EQ(dati->max_corpi, 5000u);
  EXPECT_EQ(dati->max_in_attesa, 0u);
  EXPECT_EQ(dati->continua, 0u);
  // Each bad value must be refused, with a message naming its variable: a body bound of 0, a
  // Continue setting of 2, a negative count.
  for (const auto& [nome, valore] : {std::pair{"KARVELON_INGRESS_MAX_CORPI", "0"},
                                     std::pair{"KARVELON_INGRESS_CONTINUA", "2"},
                                     std::pair{"KARVELON_INGRESS_MAX_IN_ATTESA", "-1"}}) {
    auto errato = limiti_da({{nome, valore}});
    ASSERT_FALSE(errato.has_value()) << nome << "=" << valore;
    EXPECT_NE(errato.error().find(nome), std::string::npos);
  }
}

// --- 100 Continue ----------------------------------------------------------------

const std::string CONTINUA = "HTTP/1.1 100 Continue\r\n\r\n";

struct CasoContinua {
  const char* nome;
  std::string testata;     // sent first
  std::string dopo;        // sent once the server has had time to answer the head
  std::size_t continua;    // the setting
  bool atteso_continua;    // "100 Continue" before the final answer
  std::string corpo_finale;
};

class ContinuaTest : public ::testing::TestWithParam<CasoContinua> {};

// Runs servi on a thread with a protect that returns the error "no" for every text, so each
// request that reaches it ends with that error.
TEST_P(ContinuaTest, InterimAnswerOnlyWhenTheClientWaitsForIt) {
  const auto& caso = GetParam();
  Limiti limiti;
  limiti.continua = caso.continua;
  auto c = prova::coppia_di_prese();
  // The server end moves into the thread, which holds it until servi returns. The client end stays
  // here.
  std::thread filo([&, server = std::move(c.server)]() mutable {
    Protezione rifiuta = [](std::string_view, motore::Deposito&) -> std::expected<motore::EsitoProtezione, std::string> {
      return std::unexpected(std::string("no"));
    };
    (void)servi(std::move(server), motore::Deposito::nuovo(), std::nullopt, rifiuta, limiti);
  });
  prova::invia(c.cliente.get(), caso.testata);
  // The pause gives the server time to read the head and, where the case calls for it, send 100
  // Continue before the rest arrives.
  std::this_thread::sleep_for(50ms);
  prova::invia(c.cliente.get(), caso.dopo);
  ::shutdown(c.cliente.get(), SHUT_WR);
  auto letto = prova::leggi_fino_alla_chiusura(c.cliente.get());
  // Joined after the read: the read ends when servi closes the connection.
  filo.join();
  std::string_view dati = letto.dati;
  EXPECT_EQ(dati.starts_with(CONTINUA), caso.atteso_continua) << dati;
  // The interim answer is removed so the final answer is parsed the same way in every case.
  if (dati.starts_with(CONTINUA)) dati.remove_prefix(CONTINUA.size());
  EXPECT_EQ(prova::analizza_risposta(dati).corpo, caso.corpo_finale);
}

// 13 bytes, the Content-Length each head in the table announces.
const std::string CORPO = R"({"testo":"x"})";

// The Expect name is matched regardless of case, and its value regardless of case once the
// surrounding spaces are trimmed. There is no interim answer when the body came with the head,
// when the setting is 0, without Expect, or for another expectation. There is none either when the
// head is refused before any body: 4194305 is one byte past 4 MiB, and the last case has no length
// at all.
INSTANTIATE_TEST_SUITE_P(
    Tabella, ContinuaTest,
    ::testing::Values(
        CasoContinua{"Attende", "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 13\r\n\r\n", CORPO, 1, true,
                     errore_json("no")},
        CasoContinua{"MaiuscoleESpazi", "POST / HTTP/1.1\r\nEXPECT:  100-Continue \r\nContent-Length: 13\r\n\r\n", CORPO,
                     1, true, errore_json("no")},
        CasoContinua{"CorpoGiaArrivato",
                     "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 13\r\n\r\n" + CORPO, "", 1, false,
                     errore_json("no")},
        CasoContinua{"Disattivato", "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 13\r\n\r\n", CORPO, 0,
                     false, errore_json("no")},
        CasoContinua{"SenzaExpect", "POST / HTTP/1.1\r\nContent-Length: 13\r\n\r\n", CORPO, 1, false, errore_json("no")},
        CasoContinua{"AltraAttesa", "POST / HTTP/1.1\r\nExpect: 100-continue-x\r\nContent-Length: 13\r\n\r\n", CORPO, 1,
                     false, errore_json("no")},
        CasoContinua{"OltreIlLimite", "POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4194305\r\n\r\n", "", 1,
                     false, errore_json(CORPO_TROPPO_GRANDE)},
        CasoContinua{"SenzaLunghezza", "POST / HTTP/1.1\r\nExpect: 100-continue\r\n\r\n", "", 1, false,
                     errore_json(CORPO_ASSENTE)}),
    [](const auto& p) { return std::string(p.param.nome); });

}  // namespace
}  // namespace karvelon::ingress
