// The ingress's engine switch, its vocabularies and the store's bounds read
// from the environment.
#include <gtest/gtest.h>

#include <map>

#include "configurazione.hpp"
#include "limiti.hpp"

namespace karvelon::ingress {
namespace {

using Ambiente = std::map<std::string, std::string>;

// Adapts a map into the name lookup that profilo_da_ambiente and limiti_da_ambiente take. The
// lambda holds a reference to the map, so each call must finish while the map is alive, as every
// use here does within one statement.
auto lettore(const Ambiente& ambiente) {
  return [&ambiente](const char* nome) -> std::optional<std::string> {
    const auto trovata = ambiente.find(nome);
    if (trovata == ambiente.end()) return std::nullopt;
    return trovata->second;
  };
}

// An unset switch or "0" means not complete. The vocabulary list is split on ':' with order, inner
// spaces and duplicates kept, so "a.txt:b c.txt:a.txt" gives three entries.
TEST(ProfiloDaAmbiente, Validi) {
  struct Caso {
    Ambiente ambiente;
    bool completo;
    std::vector<std::string> vocabolari;
  };
  const std::vector<Caso> casi = {
      {{}, false, {}},
      {{{"KARVELON_INGRESS_PROFILO_COMPLETO", "0"}}, false, {}},
      {{{"KARVELON_INGRESS_PROFILO_COMPLETO", "1"}}, true, {}},
      {{{"KARVELON_INGRESS_PROFILO_COMPLETO", "1"}, {"KARVELON_INGRESS_VOCABOLARI", "/a/clienti.txt"}}, true,
       {"/a/clienti.txt"}},
      {{{"KARVELON_INGRESS_PROFILO_COMPLETO", "1"}, {"KARVELON_INGRESS_VOCABOLARI", "a.txt:b c.txt:a.txt"}}, true,
       {"a.txt", "b c.txt", "a.txt"}},
  };
  for (const Caso& caso : casi) {
    const auto profilo = profilo_da_ambiente(lettore(caso.ambiente));
    ASSERT_TRUE(profilo.has_value()) << profilo.error();
    EXPECT_EQ(profilo->completo, caso.completo);
    EXPECT_EQ(profilo->vocabolari, caso.vocabolari);
  }
}

// Only "0" and "1" are accepted, and the rejected value is quoted in the message. Vocabularies are
// refused unless the switch is exactly "1", even when it is explicitly "0".
TEST(ProfiloDaAmbiente, Errati) {
  const std::vector<std::pair<Ambiente, std::string>> casi = {
      {{{"KARVELON_INGRESS_PROFILO_COMPLETO", ""}},
       "valore non valido per KARVELON_INGRESS_PROFILO_COMPLETO: «» (serve 0 o 1)"},
      {{{"KARVELON_INGRESS_PROFILO_COMPLETO", "true"}},
       "valore non valido per KARVELON_INGRESS_PROFILO_COMPLETO: «true» (serve 0 o 1)"},
      {{{"KARVELON_INGRESS_VOCABOLARI", "a.txt"}},
       "KARVELON_INGRESS_VOCABOLARI si usa solo con KARVELON_INGRESS_PROFILO_COMPLETO=1"},
      {{{"KARVELON_INGRESS_PROFILO_COMPLETO", "0"}, {"KARVELON_INGRESS_VOCABOLARI", "a.txt"}},
       "KARVELON_INGRESS_VOCABOLARI si usa solo con KARVELON_INGRESS_PROFILO_COMPLETO=1"},
  };
  for (const auto& [ambiente, messaggio] : casi) {
    EXPECT_EQ(profilo_da_ambiente(lettore(ambiente)), std::unexpected(messaggio));
  }
  // With the switch on, an empty list or an empty element (leading, trailing or doubled colon) is
  // rejected; only the message prefix is checked.
  for (const char* elenco : {"", ":a.txt", "a.txt:", "a.txt::b.txt"}) {
    const Ambiente ambiente = {{"KARVELON_INGRESS_PROFILO_COMPLETO", "1"}, {"KARVELON_INGRESS_VOCABOLARI", elenco}};
    const auto profilo = profilo_da_ambiente(lettore(ambiente));
    ASSERT_FALSE(profilo.has_value()) << elenco;
    EXPECT_TRUE(profilo.error().starts_with("valore non valido per KARVELON_INGRESS_VOCABOLARI")) << profilo.error();
  }
}

// The defaults are one million mappings, 536'870'912 bytes (512 × 1024 × 1024) and an expiry of
// 3'600'000 ms, which is one hour.
TEST(LimitiDelDeposito, PredefinitiEDaAmbiente) {
  const Ambiente vuoto;
  const auto predefiniti = limiti_da_ambiente(lettore(vuoto));
  ASSERT_TRUE(predefiniti.has_value());
  EXPECT_EQ(predefiniti->max_mappature, 1'000'000u);
  EXPECT_EQ(predefiniti->max_byte_mappature, 536'870'912u);
  EXPECT_EQ(predefiniti->scadenza_mappature.count(), 3'600'000);

  const Ambiente ambiente = {{"KARVELON_INGRESS_MAX_MAPPATURE", "10"},
                             {"KARVELON_INGRESS_MAX_BYTE_MAPPATURE", "2048"},
                             {"KARVELON_INGRESS_SCADENZA_MAPPATURE_MS", "0"}};
  const auto letti = limiti_da_ambiente(lettore(ambiente));
  ASSERT_TRUE(letti.has_value()) << letti.error();
  EXPECT_EQ(letti->max_mappature, 10u);
  EXPECT_EQ(letti->max_byte_mappature, 2048u);
  EXPECT_EQ(letti->scadenza_mappature.count(), 0);

  for (const char* nome : {"KARVELON_INGRESS_MAX_MAPPATURE", "KARVELON_INGRESS_MAX_BYTE_MAPPATURE"}) {
    const Ambiente zero = {{nome, "0"}};
    EXPECT_FALSE(limiti_da_ambiente(lettore(zero)).has_value()) << nome;
  }
}

}  // namespace
}  // namespace karvelon::ingress
