/*
 * Tests the partita IVA rule in three ways. A table checks the strict checksum and the
 * look-alike-tolerant one. A parameterized table checks what find_partita_iva returns: ids, spans,
 * validity flags and placeholders. A randomized test compares find_partita_iva with
 * find_come_scritto, which builds entities straight from PI_REGEX matches.
 */
#include "rules/partita_iva.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/unicode_pattern.hpp"
#include "test_support.hpp"

namespace karvelon::detection {
namespace {

using test::Atteso;
using test::riassunto;

TEST(PartitaIvaChecks, Table) {
  EXPECT_TRUE(validate_pi_checksum("12345678903"));
  EXPECT_FALSE(validate_pi_checksum("12345678900"));
  EXPECT_FALSE(validate_pi_checksum("123456789O3"));  // a letter is no digit
  EXPECT_FALSE(validate_pi_checksum("1000000009O"));  // not even in the check position
  EXPECT_FALSE(validate_pi_checksum("1234567890"));
  EXPECT_FALSE(validate_pi_checksum("123456789033"));
  EXPECT_TRUE(validate_pi_checksum("00000000000"));

  // The tolerant check is expected to pass only when at least one upper-case look-alike stands in
  // for a digit and reading it as that digit gives a valid checksum; a number that is already all
  // digits fails here.
  EXPECT_TRUE(piva_valida_anche_se_letta_male("123456789O3"));
  EXPECT_TRUE(piva_valida_anche_se_letta_male("1000000009O"));
  EXPECT_TRUE(piva_valida_anche_se_letta_male("I2345678903"));  // I for 1
  EXPECT_FALSE(piva_valida_anche_se_letta_male("12345678903"));  // nothing misread
  EXPECT_FALSE(piva_valida_anche_se_letta_male("123456789O0"));  // misread and wrong
  EXPECT_FALSE(piva_valida_anche_se_letta_male("123456789o3"));  // lower case is not mapped
  EXPECT_FALSE(piva_valida_anche_se_letta_male("123456789O"));
  // The length test counts bytes, so an 11-character string with a two-byte character is rejected.
  EXPECT_FALSE(piva_valida_anche_se_letta_male("12345678\u00C83"));  // 11 characters, 12 bytes
}

struct CasoRicerca {
  std::string testo;
  std::vector<Atteso> atteso;
};

class FindPartitaIva : public ::testing::TestWithParam<CasoRicerca> {};

TEST_P(FindPartitaIva, Tabella) {
  const auto trovate = find_partita_iva(GetParam().testo);
  EXPECT_EQ(riassunto(trovate), GetParam().atteso);
  // Placeholders count from 1 in list order while riassunto's ids count from pi_0, so entity i
  // carries "[PARTITA_IVA_i+1]".
  for (std::size_t i = 0; i < trovate.size(); ++i) {
    EXPECT_EQ(trovate[i].category, shared_types::EntityCategory::PartitaIva);
    EXPECT_EQ(trovate[i].placeholder, "[PARTITA_IVA_" + std::to_string(i + 1) + "]");
    // Every match is exactly 11 bytes, so candidates are pure ASCII.
    EXPECT_EQ(trovate[i].end, trovate[i].start + 11);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casi, FindPartitaIva,
    ::testing::Values(
        CasoRicerca{"", {}},
        CasoRicerca{"P.IVA 12345678903", {{"pi_0", "12345678903", 6, true}}},
        CasoRicerca{"P.IVA 123456789O3.", {{"pi_0", "123456789O3", 6, true}}},
        CasoRicerca{"1000000009O", {{"pi_0", "1000000009O", 0, true}}},
        CasoRicerca{"12345678900", {{"pi_0", "12345678900", 0, false}}},
        // No word boundary on one side: longer runs of digits or letters.
        CasoRicerca{"123456789030", {}},
        CasoRicerca{"A12345678903", {}},
        CasoRicerca{"IT12345678903", {}},
        CasoRicerca{"123456789o3", {}},
        CasoRicerca{"12345678903\u0663", {}},
        CasoRicerca{"é12345678903", {}},
        // Every match takes a number, in text order.
        CasoRicerca{"12345678900 / 12345678903 · 123456789O3",
                    {{"pi_0", "12345678900", 0, false},
                     {"pi_1", "12345678903", 14, true},
                     {"pi_2", "123456789O3", 29, true}}}));

// The reference keeps every regex match, valid or not, and numbers them as find_partita_iva must:
// the n-th match gets id pi_n and placeholder n+1.
shared_types::Entities find_come_scritto(const std::string& testo) {
  // Static, so the pattern is compiled once across all 4000 calls.
  static const auto cerca = text::Regex::compile_or_die(text::unicode_pattern(PI_REGEX));
  shared_types::Entities lista;
  for (const auto& m : cerca.matches(testo)) {
    const std::string c = testo.substr(m.start, m.end - m.start);
    const bool v = validate_pi_checksum(c) || piva_valida_anche_se_letta_male(c);
    const auto n = lista.size();
    lista.push_back({"pi_" + std::to_string(n), c, "[PARTITA_IVA_" + std::to_string(n + 1) + "]",
                     m.start, m.end, v, shared_types::EntityCategory::PartitaIva});
  }
  return lista;
}

TEST(FindPartitaIva, SameEntitiesAsThePatternAsWritten) {
  // Pieces include non-ASCII word characters, combining marks, other-script digits and connector
  // punctuation, to probe where word boundaries fall next to a candidate.
  const std::vector<std::string> pezzi = {"12345678903", "123456789O3", "1", "0", "O", "B", "Z", "A",
                                          " ", "é", "\u0301", "_", "\u0663", "-", "\u00A0", "\u203F", "\U0001D400", "\U0001F600", "\U0001D7D9", "\u0903", "\u2167"};
  // A fixed seed makes every failing text repeat on each run.
  std::mt19937 rng(11);
  for (int i = 0; i < 4000; ++i) {
    std::string testo;
    const int n = std::uniform_int_distribution<>(0, 30)(rng);
    for (int k = 0; k < n; ++k) testo += pezzi[std::uniform_int_distribution<std::size_t>(0, pezzi.size() - 1)(rng)];
    ASSERT_EQ(find_partita_iva(testo), find_come_scritto(testo)) << testo;
  }
}

}  // namespace
}  // namespace karvelon::detection
