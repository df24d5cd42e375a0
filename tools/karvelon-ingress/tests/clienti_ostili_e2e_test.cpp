// The real program against clients that hold on to what the server has:
// bodies that never finish, heads that never end, more connections than
// descriptors or threads, and clients that wait for "100 Continue".
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <algorithm>
#include <thread>

#include "karvelon/io/descriptor.hpp"
#include "karvelon/bridge/motore.hpp"
#include "accettazione.hpp"
#include "richiesta.hpp"
#include "risposta.hpp"
#include "processo_ingress.hpp"

namespace karvelon::ingress {
namespace {


const std::string RIFIUTO = errore_json(motore::MESSAGGIO_RIFIUTO);

std::string testata(std::size_t lunghezza, std::string_view altre = {}) {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(altre) + "Content-Length: " +
         std::to_string(lunghezza) + "\r\n\r\n";
}

// A body of exactly `lunghezza` bytes holding a string "testo".
std::string corpo_di(std::size_t lunghezza) {
  const std::string inizio = "{\"testo\":\"", fine = "\"}";
  return inizio + std::string(lunghezza - inizio.size() - fine.size(), 'a') + fine;
}

std::string post(std::size_t lunghezza) { return testata(lunghezza) + corpo_di(lunghezza); }

// Whether `fd` has something to read (or was closed) within `ms`.
bool ha_risposto(int fd, int ms = 0) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

prova::RispostaHttp risposta_di(int fd) {
  return prova::analizza_risposta(prova::leggi_fino_alla_chiusura(fd).dati);
}

void attesa_422(const prova::RispostaHttp& r) {
  EXPECT_EQ(r.riga_di_stato, "HTTP/1.1 422 Unprocessable Entity");
  EXPECT_EQ(r.intestazioni, prova::intestazioni_attese(RIFIUTO.size()));
  EXPECT_EQ(r.corpo, RIFIUTO);
}

void attesa_503(const prova::RispostaHttp& r, std::string_view messaggio) {
  const std::string corpo = errore_json(messaggio);
  auto intestazioni = prova::intestazioni_attese(corpo.size());
  intestazioni.push_back("Retry-After: 1");
  EXPECT_EQ(r.riga_di_stato, "HTTP/1.1 503 Service Unavailable");
  EXPECT_EQ(r.intestazioni, intestazioni);
  EXPECT_EQ(r.corpo, corpo);
}

// --- Bodies held in memory by all connections together -------------------

TEST(CorpiInMemoria, ABodyBeyondTheBoundIsRefusedWith503AndTheOneHeldIsServed) {
  std::uint16_t porta = 0;
  auto processo = prova::avvia_in_locale(
      {{"KARVELON_INGRESS_MAX_CORPI", "1000"}, {"KARVELON_INGRESS_TEMPO_RICHIESTA_MS", "3000"}}, porta);
  // The second client connects first, so its time runs out a second before
  // the first client's.
  auto secondo = prova::connetti_locale(porta);
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  // The first client announces 800 bytes and sends only part of them.
  auto primo = prova::connetti_locale(porta);
  const std::string richiesta_primo = post(800);
  ASSERT_TRUE(prova::invia(primo.get(), richiesta_primo.substr(0, richiesta_primo.size() - 700)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // 800 + 300 do not fit in 1000: the second waits until its time is up, then 503.
  ASSERT_TRUE(prova::invia(secondo.get(), post(300)));
  attesa_503(risposta_di(secondo.get()), MEMORIA_OCCUPATA);
  // The first, already taken in, is answered as usual.
  ASSERT_TRUE(prova::invia(primo.get(), richiesta_primo.substr(richiesta_primo.size() - 700)));
  attesa_422(risposta_di(primo.get()));
  // Its room is free again.
  auto terzo = prova::connetti_locale(porta);
  ASSERT_TRUE(prova::invia(terzo.get(), post(300)));
  attesa_422(risposta_di(terzo.get()));
}

TEST(CorpiInMemoria, ABodyWaitsForRoomWithinItsDeadline) {
  std::uint16_t porta = 0;
  auto processo = prova::avvia_in_locale(
      {{"KARVELON_INGRESS_MAX_CORPI", "1000"}, {"KARVELON_INGRESS_TEMPO_RICHIESTA_MS", "20000"}}, porta);
  auto primo = prova::connetti_locale(porta);
  const std::string richiesta_primo = post(800);
  ASSERT_TRUE(prova::invia(primo.get(), richiesta_primo.substr(0, richiesta_primo.size() - 700)));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  auto secondo = prova::connetti_locale(porta);
  ASSERT_TRUE(prova::invia(secondo.get(), post(300)));
  EXPECT_FALSE(ha_risposto(secondo.get(), 300)) << "answered while the first body held the room";
  ASSERT_TRUE(prova::invia(primo.get(), richiesta_primo.substr(richiesta_primo.size() - 700)));
  attesa_422(risposta_di(primo.get()));
  attesa_422(risposta_di(secondo.get()));
}

TEST(CorpiInMemoria, ABodyLargerThanTheBoundItselfIsRefusedAtOnce) {
  std::uint16_t porta = 0;
  auto processo = prova::avvia_in_locale({{"KARVELON_INGRESS_MAX_CORPI", "100"}}, porta);
  auto c = prova::connetti_locale(porta);
  ASSERT_TRUE(prova::invia(c.get(), post(300)));
  attesa_503(risposta_di(c.get()), MEMORIA_OCCUPATA);
}

// --- Descriptors -----------------------------------------------------------

// Stalled connections that have sent a request line and nothing more.
std::vector<io::Descriptor> teste_ferme(std::uint16_t porta, int quante) {
  std::vector<io::Descriptor> ferme;
  for (int i = 0; i < quante; ++i) {
    ferme.push_back(prova::connetti_locale(porta));
    prova::con_tempo_massimo(ferme.back().get(), 20);
    EXPECT_TRUE(prova::invia(ferme.back().get(), "POST / HTTP/1.1\r\n"));
  }
  return ferme;
}

TEST(Descrittori, TheSoftLimitIsRaisedToTheHardOne) {
  std::uint16_t porta = 0;
  // 64 descriptors until the program raises its own soft limit to 4096.
  auto processo = prova::avvia_in_locale({{"KARVELON_INGRESS_TEMPO_TESTATA_MS", "15000"}}, porta, std::nullopt, [] {
    rlimit l{64, 4096};
    ::setrlimit(RLIMIT_NOFILE, &l);
  });
  auto ferme = teste_ferme(porta, 100);
  auto c = prova::connetti_locale(porta);
  prova::con_tempo_massimo(c.get(), 10);
  ASSERT_TRUE(prova::invia(c.get(), post(100)));
  attesa_422(risposta_di(c.get()));
  int risposte = 0;
  for (auto& f : ferme) risposte += ha_risposto(f.get()) ? 1 : 0;
  EXPECT_EQ(risposte, 0) << "stalled heads were answered before their time";
}

TEST(Descrittori, TheBoundsAreFittedToTheDescriptorsAndSaidSo) {
  std::uint16_t porta = 0;
  auto processo = prova::avvia_in_locale({{"KARVELON_INGRESS_TEMPO_TESTATA_MS", "15000"}}, porta, 64);
  const auto riga = processo->riga();
  ASSERT_TRUE(riga.has_value());
  EXPECT_TRUE(riga->starts_with("karvelon-ingress: con 64 descrittori le connessioni servite insieme scendono da 1024 a "))
      << *riga;
  // More stalled heads than descriptors: a complete request is still served,
  // never refused for want of descriptors.
  auto ferme = teste_ferme(porta, 80);
  for (int i = 0; i < 3; ++i) {
    auto c = prova::connetti_locale(porta);
    prova::con_tempo_massimo(c.get(), 10);
    ASSERT_TRUE(prova::invia(c.get(), post(100)));
    attesa_422(risposta_di(c.get()));
  }
}

// --- Threads ---------------------------------------------------------------

TEST(Fili, AConnectionWithoutAThreadIsAnswered503) {
  if (::geteuid() != 0) GTEST_SKIP() << "the thread limit binds only a user without privileges; run as root to switch";
  std::uint16_t porta = 0;
  // As an unprivileged user, with room for very few threads.
  auto processo = prova::avvia_in_locale({{"KARVELON_INGRESS_TEMPO_RICHIESTA_MS", "1500"}}, porta, std::nullopt, [] {
    ::setgroups(0, nullptr);
    ::setgid(65534);
    ::setuid(65534);
    rlimit l{6, 6};
    ::setrlimit(RLIMIT_NPROC, &l);
  });
  // Heads in, bodies stalled: each connection holds a thread.
  std::vector<io::Descriptor> clienti;
  for (int i = 0; i < 20; ++i) {
    clienti.push_back(prova::connetti_locale(porta));
    ASSERT_TRUE(prova::invia(clienti.back().get(), testata(100) + "{\"te"));
  }
  int respinti = 0;
  for (auto& c : clienti) {
    auto r = risposta_di(c.get());
    ASSERT_TRUE(r.completa) << "a connection closed without an answer";
    if (r.riga_di_stato.starts_with("HTTP/1.1 503")) {
      attesa_503(r, NESSUN_FILO);
      ++respinti;
    } else {
      EXPECT_EQ(r.corpo, errore_json(RICHIESTA_SCADUTA));
    }
  }
  EXPECT_GT(respinti, 0) << "every connection got a thread: the limit did not bind";
}

// --- Expect: 100-continue --------------------------------------------------

TEST(Continua, TheClientThatWaitsGetsContinueAndThenTheAnswer) {
  std::uint16_t porta = 0;
  auto processo = prova::avvia_in_locale({}, porta);
  auto c = prova::connetti_locale(porta);
  prova::con_tempo_massimo(c.get(), 10);
  ASSERT_TRUE(prova::invia(c.get(), testata(2000000, "Expect: 100-continue\r\n")));
  const std::string continua = "HTTP/1.1 100 Continue\r\n\r\n";
  std::string arrivato(continua.size(), '\0');
  ASSERT_EQ(::recv(c.get(), arrivato.data(), arrivato.size(), MSG_WAITALL), static_cast<ssize_t>(continua.size()));
  EXPECT_EQ(arrivato, continua);
  ASSERT_TRUE(prova::invia(c.get(), corpo_di(2000000)));
  attesa_422(risposta_di(c.get()));
}

TEST(Continua, CurlPostsALargeBodyWithoutWaitingForTheInterimAnswer) {
  std::uint16_t porta = 0;
  auto processo = prova::avvia_in_locale({}, porta);
  const std::string file = ::testing::TempDir() + "/corpo_grande.json";
  {
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string corpo = corpo_di(2000000);
    std::fwrite(corpo.data(), 1, corpo.size(), f);
    std::fclose(f);
  }
  // curl says "Done waiting for 100-continue" in its trace when it gave up.
  const std::string comando = "curl -sS -v --expect100-timeout 30 -o /dev/null -w '%{http_code}' --data-binary @" +
                              file + " http://127.0.0.1:" + std::to_string(porta) + "/ 2>&1";
  FILE* tubo = ::popen(comando.c_str(), "r");
  ASSERT_NE(tubo, nullptr);
  std::string uscita;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, tubo)) uscita.append(buffer, n);
  ASSERT_EQ(::pclose(tubo), 0) << uscita;
  EXPECT_NE(uscita.find("HTTP/1.1 100 Continue"), std::string::npos) << uscita;
  EXPECT_TRUE(uscita.ends_with("422")) << uscita;
}

// --- Heads that never end ------------------------------------------------------

TEST(TesteFerme, IdleHeadsDoNotKeepCompleteRequestsOut) {
  std::uint16_t porta = 0;
  // Few places and a long head time: only keeping places from idle heads
  // lets the requests below through.
  auto processo = prova::avvia_in_locale({{"KARVELON_INGRESS_MAX_CONNESSIONI", "4"},
                                          {"KARVELON_INGRESS_MAX_IN_ATTESA", "8"},
                                          {"KARVELON_INGRESS_TEMPO_TESTATA_MS", "60000"},
                                          {"KARVELON_INGRESS_TEMPO_SCARICO_MS", "100"}},
                                         porta);
  auto ferme = teste_ferme(porta, 30);
  for (int i = 0; i < 10; ++i) {
    auto c = prova::connetti_locale(porta);
    prova::con_tempo_massimo(c.get(), 10);
    ASSERT_TRUE(prova::invia(c.get(), post(100)));
    attesa_422(risposta_di(c.get()));
  }
  // The heads that made room were answered as heads out of time.
  int congedate = 0;
  for (auto& f : ferme) {
    if (!ha_risposto(f.get())) continue;
    auto r = risposta_di(f.get());
    EXPECT_EQ(r.corpo, errore_json(TESTATA_SCADUTA));
    ++congedate;
  }
  EXPECT_GE(congedate, 10);
}

TEST(TesteFerme, WhenNoPlaceIsLeftTheOldestIdleHeadGivesUpItsPlace) {
  std::uint16_t porta = 0;
  auto processo = prova::avvia_in_locale({{"KARVELON_INGRESS_MAX_CONNESSIONI", "4"},
                                          {"KARVELON_INGRESS_TEMPO_TESTATA_MS", "60000"},
                                          {"KARVELON_INGRESS_TEMPO_RICHIESTA_MS", "60000"}},
                                         porta);
  // Idle heads take the places they may (three of four); a request whose
  // body stalls takes the last one.
  auto ferme = teste_ferme(porta, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto lenta = prova::connetti_locale(porta);
  ASSERT_TRUE(prova::invia(lenta.get(), testata(100)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto c = prova::connetti_locale(porta);
  prova::con_tempo_massimo(c.get(), 10);
  ASSERT_TRUE(prova::invia(c.get(), post(100)));
  attesa_422(risposta_di(c.get()));
  // The first idle head made room; the others wait on.
  ASSERT_TRUE(ha_risposto(ferme[0].get()));
  EXPECT_EQ(risposta_di(ferme[0].get()).corpo, errore_json(TESTATA_SCADUTA));
  EXPECT_FALSE(ha_risposto(ferme[1].get()));
  EXPECT_FALSE(ha_risposto(ferme[2].get()));
  ASSERT_TRUE(prova::invia(lenta.get(), corpo_di(100)));
  attesa_422(risposta_di(lenta.get()));
}

}  // namespace
}  // namespace karvelon::ingress
