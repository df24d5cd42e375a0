/*
 * Tests the credit card rule in three ways. It checks validate_luhn on a table of strings, and
 * find_carta_credito on a table of texts summarised by riassunto, with each finding's category and
 * placeholder. It also compares find_carta_credito, over random texts, with find_come_scritto,
 * which keeps every match of the compiled pattern that is 13 to 19 bytes long.
 */
#include "rules/carta_credito.hpp"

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

// An empty or digitless input fails, and a lone 0 sums to 0 and passes. Swapping 59 to 95 changes
// which digit is doubled: 9 doubled is 18, minus 9 gives 9, and 9 + 5 = 14, which is not a
// multiple of 10.
TEST(ValidateLuhn, Table) {
  EXPECT_TRUE(validate_luhn("1234567812345670"));
  EXPECT_FALSE(validate_luhn("1234567812345678"));
  EXPECT_TRUE(validate_luhn("4111 1111 1111 1111"));  // other characters are ignored
  EXPECT_TRUE(validate_luhn("0"));
  EXPECT_FALSE(validate_luhn(""));
  EXPECT_FALSE(validate_luhn("abc"));
  EXPECT_TRUE(validate_luhn("18"));   // 1 doubled is 2, 2 + 8 = 10
  EXPECT_TRUE(validate_luhn("59"));   // 5 doubled is 10, minus 9 is 1; 1 + 9 = 10
  EXPECT_FALSE(validate_luhn("95"));
}

// Each expected finding lists its id, its text, its starting byte offset and its Luhn result.
struct CasoRicerca {
  std::string testo;
  std::vector<Atteso> atteso;
};

class FindCartaCredito : public ::testing::TestWithParam<CasoRicerca> {};

// Besides the summary, each finding must carry the card category and a placeholder numbered from 1
// in list order, so the first finding is [CARTA_CREDITO_1].
TEST_P(FindCartaCredito, Tabella) {
  const auto trovate = find_carta_credito(GetParam().testo);
  EXPECT_EQ(riassunto(trovate), GetParam().atteso);
  for (std::size_t i = 0; i < trovate.size(); ++i) {
    EXPECT_EQ(trovate[i].category, shared_types::EntityCategory::CartaCredito);
    EXPECT_EQ(trovate[i].placeholder, "[CARTA_CREDITO_" + std::to_string(i + 1) + "]");
  }
}

// The 13- and 19-digit runs are kept, while the 12- and 20-digit runs give nothing, as does a run
// touching a letter or spaced into groups. In the last row the second card starts at 19: 16 digits
// plus " e " is 19 bytes.
INSTANTIATE_TEST_SUITE_P(
    Casi, FindCartaCredito,
    ::testing::Values(
        CasoRicerca{"carta 1234567812345670.", {{"cc_0", "1234567812345670", 6, true}}},
        CasoRicerca{"1234567812345678", {{"cc_0", "1234567812345678", 0, false}}},
        CasoRicerca{"4111111111111", {{"cc_0", "4111111111111", 0, false}}},                // 13
        CasoRicerca{"4111111111111111111", {{"cc_0", "4111111111111111111", 0, false}}},    // 19
        CasoRicerca{"411111111111", {}},          // 12
        CasoRicerca{"41111111111111111100", {}},  // 20
        CasoRicerca{"1234567812345670A", {}},
        CasoRicerca{"x1234567812345670", {}},
        CasoRicerca{"1234 5678 1234 5670", {}},
        // Digits of other scripts: counted by the pattern, but the match must
        // be 13 to 19 bytes; Luhn reads only the ASCII digits.
        CasoRicerca{"123456781234567\u0660", {{"cc_0", "123456781234567\u0660", 0, false}}},
        CasoRicerca{"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0661\u0662\u0663\u0664", {}},
        CasoRicerca{"1234567812345678 e 1234567812345670",
                    {{"cc_0", "1234567812345678", 0, false}, {"cc_1", "1234567812345670", 19, true}}}));

// Expected findings are built straight from the pattern, numbered in the order they are kept, each
// with its Luhn result.
shared_types::Entities find_come_scritto(const std::string& testo) {
  static const auto cerca = text::Regex::compile_or_die(text::unicode_pattern(CARTA_CREDITO_REGEX));
  shared_types::Entities lista;
  for (const auto& m : cerca.matches(testo)) {
    // Length is counted in bytes, so the two-byte digit U+0660 after 15 ASCII digits makes 17
    // bytes and is kept, while 13 such digits make 26 bytes and are dropped.
    if (m.end - m.start < 13 || m.end - m.start > 19) continue;
    const std::string c = testo.substr(m.start, m.end - m.start);
    // Only kept matches are counted, so ids and placeholders stay contiguous when a match is
    // skipped.
    const auto n = lista.size();
    lista.push_back({"cc_" + std::to_string(n), c, "[CARTA_CREDITO_" + std::to_string(n + 1) + "]",
                     m.start, m.end, validate_luhn(c), shared_types::EntityCategory::CartaCredito});
  }
  return lista;
}

TEST(FindCartaCredito, SameEntitiesAsThePatternAsWritten) {
  // Pieces mix ASCII digits with digits, letters, marks, connectors and characters outside the
  // Basic Multilingual Plane. This puts word edges and digit classes in the pattern next to each
  // other in many orders.
  const std::vector<std::string> pezzi = {"1234567812345670", "1234", "1", "0", "\u0663", "\uFF19", " ",
                                          "a", "é", "\u0301", "_", "-", "\u00B2", "\u203F", "\U0001D400", "\U0001F600", "\U0001D7D9", "\u0903", "\u2167"};
  // A fixed seed makes any failing text repeatable. It is also printed with the assertion.
  std::mt19937 rng(17);
  for (int i = 0; i < 4000; ++i) {
    std::string testo;
    const int n = std::uniform_int_distribution<>(0, 30)(rng);
    for (int k = 0; k < n; ++k) testo += pezzi[std::uniform_int_distribution<std::size_t>(0, pezzi.size() - 1)(rng)];
    ASSERT_EQ(find_carta_credito(testo), find_come_scritto(testo)) << testo;
  }
}

}  // namespace
}  // namespace karvelon::detection
