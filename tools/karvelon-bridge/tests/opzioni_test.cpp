// The bridge's command line.
#include "karvelon/bridge/opzioni.hpp"

#include <gtest/gtest.h>

namespace karvelon::bridge {
namespace {

// Lets the tests pass a braced list of arguments.
std::expected<Opzioni, std::string> leggi(std::vector<std::string_view> argomenti) {
  return leggi_opzioni(argomenti);
}

TEST(Opzioni, Valide) {
  // With no arguments: no full profile, no vocabularies, at most 1,000,000 mappings, 536,870,912
  // bytes (2^29) and a zero scadenza.
  const auto nessuna = leggi({});
  ASSERT_TRUE(nessuna.has_value());
  EXPECT_FALSE(nessuna->completo);
  EXPECT_TRUE(nessuna->vocabolari.empty());
  EXPECT_EQ(nessuna->limiti.max_voci, 1'000'000u);
  EXPECT_EQ(nessuna->limiti.max_byte, 536'870'912u);
  EXPECT_EQ(nessuna->limiti.scadenza.count(), 0);

  // Values may follow as a separate argument or after "=". --vocabulary repeats and keeps its
  // order, and --full may come after it.
  const auto tutte = leggi({"--vocabulary", "a.txt", "--full", "--vocabulary=b.txt", "--max-mappings=7",
                            "--max-mapping-bytes", "4096"});
  ASSERT_TRUE(tutte.has_value()) << tutte.error();
  EXPECT_TRUE(tutte->completo);
  EXPECT_EQ(tutte->vocabolari, (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(tutte->limiti.max_voci, 7u);
  EXPECT_EQ(tutte->limiti.max_byte, 4096u);
}

TEST(Opzioni, Errate) {
  // --vocabulary without --full is rejected. A value must follow the flag and must not be empty
  // after "=". Zero, negatives, exponents and a 20-digit value that overflows are rejected and
  // quoted as given. Any argument that only extends a known flag is unknown.
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> casi = {
      {{"--vocabulary", "a.txt"}, "--vocabulary si usa solo insieme a --full"},
      {{"--full", "--vocabulary"}, "--vocabulary richiede un valore"},
      {{"--full", "--vocabulary="}, "--vocabulary richiede il nome di un file"},
      {{"--max-mappings", "0"}, "--max-mappings richiede un numero intero positivo, non \"0\""},
      {{"--max-mappings", "-3"}, "--max-mappings richiede un numero intero positivo, non \"-3\""},
      {{"--max-mapping-bytes=1e6"}, "--max-mapping-bytes richiede un numero intero positivo, non \"1e6\""},
      {{"--max-mapping-bytes", "99999999999999999999"},
       "--max-mapping-bytes richiede un numero intero positivo, non \"99999999999999999999\""},
      {{"full"}, "argomento sconosciuto: full"},
      {{"--fullx"}, "argomento sconosciuto: --fullx"},
      {{"--vocabularyx=a"}, "argomento sconosciuto: --vocabularyx=a"},
  };
  for (const auto& [argomenti, messaggio] : casi) {
    EXPECT_EQ(leggi(argomenti), std::unexpected(messaggio));
  }
}

TEST(Opzioni, ConfigurazionePredefinitaSenzaRiconoscitore) {
  // Only max_voci is set. The default profile gets no recognizer and passes the limit through to
  // the store.
  const auto c = configurazione(Opzioni{.limiti = {.max_voci = 3}});
  ASSERT_TRUE(c.has_value());
  EXPECT_FALSE(c->profilo_completo);
  EXPECT_EQ(c->riconoscitore, nullptr);
  EXPECT_EQ(c->limiti_deposito.max_voci, 3u);
}

}  // namespace
}  // namespace karvelon::bridge
