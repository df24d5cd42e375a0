// Many clients at once against the real program: every one gets its own whole
// answer, and the server still serves afterwards. Built with
// -fsanitize=thread (make test-tsan) the program runs under the race checker,
// which ends it at the first race it sees (halt_on_error), so a race fails
// this test.
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "karvelon/bridge/motore.hpp"
#include "risposta.hpp"
#include "servi.hpp"
#include "processo_ingress.hpp"

namespace karvelon::ingress {
namespace {

std::string post(std::string_view corpo) {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" +
         std::string(corpo);
}

struct Risultato {
  std::string riga_di_stato;
  std::string corpo;
  bool chiusa = false;
};

Risultato scambia(std::uint16_t porta, const std::string& richiesta) {
  auto c = prova::connetti_locale(porta);
  prova::invia(c.get(), richiesta);
  const auto letto = prova::leggi_fino_alla_chiusura(c.get());
  const auto risposta = prova::analizza_risposta(letto.dati);
  return {risposta.riga_di_stato, risposta.corpo, letto.chiusa};
}

TEST(IngressoConcorrente, TwoHundredClientsAtOnce) {
  std::uint16_t porta = 0;
  const auto processo = prova::avvia_in_locale({}, porta);
  ASSERT_NE(processo, nullptr);

  constexpr int CLIENTI = 200;
  // Three kinds of request, so that threads take different paths at once:
  // a text the engine refuses, a body without "testo", a body that is no JSON.
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> tipi = {
      {post(R"({"testo":"Mario Rossi, RSSMRA85T10A562S"})"),
       {"HTTP/1.1 422 Unprocessable Entity", errore_json(motore::MESSAGGIO_RIFIUTO)}},
      {post(R"({"text":"x"})"), {"HTTP/1.1 400 Bad Request", errore_json(MANCA_TESTO)}},
      {post("{"), {"HTTP/1.1 400 Bad Request", errore_json(CORPO_NON_JSON)}},
  };

  std::vector<Risultato> risultati(CLIENTI);
  std::barrier partenza(CLIENTI);
  std::vector<std::thread> clienti;
  for (int i = 0; i < CLIENTI; ++i) {
    clienti.emplace_back([&, i] {
      partenza.arrive_and_wait();
      try {
        risultati[i] = scambia(porta, tipi[i % tipi.size()].first);
      } catch (const std::exception& e) {
        risultati[i].riga_di_stato = e.what();
      }
    });
  }
  for (auto& c : clienti) c.join();

  for (int i = 0; i < CLIENTI; ++i) {
    const auto& [riga, corpo] = tipi[i % tipi.size()].second;
    EXPECT_EQ(risultati[i].riga_di_stato, riga) << "client " << i;
    EXPECT_EQ(risultati[i].corpo, corpo) << "client " << i;
    EXPECT_TRUE(risultati[i].chiusa) << "client " << i;
  }
  const auto dopo = scambia(porta, tipi[0].first);
  EXPECT_EQ(dopo.riga_di_stato, tipi[0].second.first);
}

}  // namespace
}  // namespace karvelon::ingress
