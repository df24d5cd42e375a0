// One store used by many threads at once, as the ingress uses it: every
// thread inserts, restores and deletes its own entries while all of them
// replace, restore and delete one shared entry. Built with -fsanitize=thread
// (make test-tsan) this is also the store's race check.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "karvelon/bridge/motore.hpp"

namespace karvelon::motore {
namespace {

using pseudonymization::EncryptedMapping;
using pseudonymization::EntityMapping;

Voce sigilla(const std::string& valore) {
  const EntityMapping mappatura{{{"[NOME_1]", valore}}};
  // A failure leaves an empty entry, which no restore opens.
  auto chiave = crypto::generate_key();
  if (!chiave) return Voce{};
  auto sigillata = EncryptedMapping::seal(mappatura, *chiave);
  if (!sigillata) return Voce{};
  return Voce{*sigillata, *chiave};
}

TEST(DepositoConcorrente, SixteenThreadsInsertRestoreAndDelete) {
  constexpr int FILI = 16;
  constexpr int GIRI = 200;
  const auto deposito = Deposito::nuovo();
  std::barrier partenza(FILI);
  std::atomic<int> sbagli{0};
  std::atomic<int> comune_trovata{0};

  std::vector<std::thread> fili;
  for (int f = 0; f < FILI; ++f) {
    fili.emplace_back([&, f] {
      partenza.arrive_and_wait();
      for (int g = 0; g < GIRI; ++g) {
        const std::string id = "f" + std::to_string(f) + "_" + std::to_string(g);
        const std::string valore = "Persona " + id;
        deposito->inserisci(id, sigilla(valore));
        if (ripristina("Gentile [NOME_1].", id, *deposito) != "Gentile " + valore + ".") ++sbagli;
        if (g % 2 == 0) {
          if (!elimina_mappatura(id, *deposito)) ++sbagli;
          if (ripristina("[NOME_1]", id, *deposito) != std::unexpected(std::string(NESSUNA_MAPPATURA))) ++sbagli;
        }

        // The shared entry: whichever thread wrote it last, a restore gives
        // one whole value or finds nothing.
        if (g % 3 == 0) deposito->inserisci("comune", sigilla("comune " + std::to_string(f)));
        const auto comune = ripristina("[NOME_1]", "comune", *deposito);
        if (comune) {
          ++comune_trovata;
          if (!comune->starts_with("comune ") || comune->size() > std::string("comune 15").size()) ++sbagli;
        } else if (comune.error() != NESSUNA_MAPPATURA) {
          ++sbagli;
        }
        if (g % 7 == 0) elimina_mappatura("comune", *deposito);
      }
    });
  }
  for (auto& filo : fili) filo.join();

  EXPECT_EQ(sbagli.load(), 0);
  EXPECT_GT(comune_trovata.load(), 0);
  // What is left: the odd rounds of every thread, each with its own value.
  for (int f = 0; f < FILI; ++f) {
    for (int g = 0; g < GIRI; ++g) {
      const std::string id = "f" + std::to_string(f) + "_" + std::to_string(g);
      const auto r = ripristina("[NOME_1]", id, *deposito);
      if (g % 2 == 0) EXPECT_FALSE(r.has_value()) << id;
      else EXPECT_EQ(r, "Persona " + id);
    }
  }
}

}  // namespace
}  // namespace karvelon::motore
