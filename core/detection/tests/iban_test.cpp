#include "rules/iban.hpp"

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

struct CasoCheck {
  std::string candidato;
  bool diretto;
  bool letto_male;
};

class IbanChecks : public ::testing::TestWithParam<CasoCheck> {};

TEST_P(IbanChecks, Tabella) {
  EXPECT_EQ(validate_iban_checksum(GetParam().candidato), GetParam().diretto);
  EXPECT_EQ(iban_valido_anche_se_letto_male(GetParam().candidato), GetParam().letto_male);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, IbanChecks,
    ::testing::Values(
        CasoCheck{"IT69A1234512345000000000001", true, false},   // nothing misread
        CasoCheck{"IT69AI234512345000000000001", false, true},   // I for 1 in the ABI
        CasoCheck{"IT6GA1234512345000000000001", false, false},  // G is 6, not 9
        CasoCheck{"ITB9A1234512345000000000001", false, false},
        CasoCheck{"IT69A1234512345000000000002", false, false},
        CasoCheck{"IT69A123451234500000000000I", false, false},  // the account is never corrected
        // Spaces and hyphens are removed before the check.
        CasoCheck{"IT69 A123 4512 3450 0000 0000 001", true, false},
        CasoCheck{"IT69-A123-4512-3450-0000-0000-001", true, false},
        CasoCheck{"it69a1234512345000000000001", false, false},
        CasoCheck{"DE69A1234512345000000000001", false, false},
        CasoCheck{"IT69A123451234500000000001", false, false},    // 26
        CasoCheck{"IT69A12345123450000000000011", false, false},  // 28
        CasoCheck{"I", false, false},
        CasoCheck{"", false, false},
        // Remainder 1, but the digit form has 52 digits: beyond 128 bits.
        CasoCheck{"IT77XABCDEABCDEABCDEFGHIJKL", false, false},
        CasoCheck{"IT69A1234512345000000000\u00C81", false, false}));

TEST(IbanChecks, DigitFormMustFitIn128Bits) {
  // Both digit forms have 39 digits and leave 1 modulo 97; the first is
  // 3210…82961 (below 2^128), the second 3510…82981 (above it).
  EXPECT_TRUE(validate_iban_checksum("IT61WABCDEFGHI0000000000000"));
  EXPECT_FALSE(validate_iban_checksum("IT81ZABCDEFGHI0000000000000"));
  EXPECT_FALSE(validate_iban_checksum("ITZZZZZZZZZZZZZZZZZZZZZZZZZ"));  // 54 digits
}

// The remainder taken byte by byte against the digit string built in 128
// bits: candidates of 27 bytes (and some of 26 and 28) after "IT", with 0
// to 16 bytes that are not digits (upper case letters mostly, other bytes
// too), so that digit strings fall on both sides of 38 digits, some with
// spaces and hyphens among them.
TEST(IbanChecks, RemainderByteByByteSameAsDigitByDigit) {
  std::mt19937_64 rng(97);
  const std::string altri = "ABCDEFGHIJKLMNOPQRSTUVWXYZazZ:!\x7F\xC3\xA8";
  std::size_t validi = 0, corti = 0;
  for (int giro = 0; giro < 300'000; ++giro) {
    std::string c = "IT";
    const std::size_t lunghezza = rng() % 8 == 0 ? 26 + rng() % 3 : 27;
    const std::size_t non_cifre = rng() % 17;
    for (std::size_t i = 2; i < lunghezza; ++i)
      c += rng() % 25 < non_cifre ? altri[rng() % altri.size()] : static_cast<char>('0' + rng() % 10);
    if (rng() % 10 == 0) c.insert(rng() % (c.size() + 1), rng() % 2 ? " " : "-");
    const bool atteso = validate_iban_checksum_cifra_per_cifra(c);
    ASSERT_EQ(validate_iban_checksum(c), atteso) << c;
    validi += atteso;
    corti += non_cifre <= 11;
  }
  EXPECT_GT(validi, 1'000u);
  EXPECT_GT(corti, 100'000u);
}

// The usual layout ("IT", two check digits, a letter, 22 digits), read
// eight digits a step, against the digit string built in 128 bits: random
// bodies with every pair of check digits (about one in 97 validates), and
// the same bodies with one byte changed to a letter, a lower-case letter or
// another byte, so that each falls out of the layout at a different place.
TEST(IbanChecks, UsualLayoutSameAsDigitByDigit) {
  std::mt19937_64 rng(1829);
  std::size_t validi = 0;
  for (int giro = 0; giro < 3'000; ++giro) {
    std::string c = "IT00";
    c += static_cast<char>('A' + rng() % 26);
    for (int i = 0; i < 22; ++i) c += static_cast<char>('0' + rng() % 10);
    if (giro % 2 == 1) {
      const std::string altri = "AZaz:/\x7F" "09";
      c[rng() % 27] = altri[rng() % altri.size()];
    }
    for (int k = 0; k < 100; ++k) {
      c[2] = static_cast<char>('0' + k / 10);
      c[3] = static_cast<char>('0' + k % 10);
      const bool atteso = validate_iban_checksum_cifra_per_cifra(c);
      ASSERT_EQ(validate_iban_checksum(c), atteso) << c;
      validi += atteso;
    }
  }
  EXPECT_GT(validi, 2'000u);
}

struct CasoRicerca {
  std::string testo;
  std::vector<Atteso> atteso;
};

class FindIban : public ::testing::TestWithParam<CasoRicerca> {};

TEST_P(FindIban, Tabella) {
  const auto trovate = find_iban(GetParam().testo);
  EXPECT_EQ(riassunto(trovate), GetParam().atteso);
  for (std::size_t i = 0; i < trovate.size(); ++i) {
    EXPECT_EQ(trovate[i].category, shared_types::EntityCategory::Iban);
    EXPECT_EQ(trovate[i].placeholder, "[IBAN_" + std::to_string(i + 1) + "]");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casi, FindIban,
    ::testing::Values(
        CasoRicerca{"IBAN: IT69A1234512345000000000001.", {{"iban_0", "IT69A1234512345000000000001", 6, true}}},
        CasoRicerca{"IT69AI234512345000000000001", {{"iban_0", "IT69AI234512345000000000001", 0, true}}},
        CasoRicerca{"IT69A1234512345000000000002", {{"iban_0", "IT69A1234512345000000000002", 0, false}}},
        CasoRicerca{"IT69 A123 4512 3450 0000 0000 001", {}},  // groups are not found
        CasoRicerca{"it69a1234512345000000000001", {}},
        CasoRicerca{"IT6901234512345000000000001", {}},      // position 4 must be a letter
        CasoRicerca{"XIT69A1234512345000000000001", {}},
        CasoRicerca{"IT69A12345123450000000000012", {}},
        CasoRicerca{"IT69A1234512345000000000001_", {}},
        CasoRicerca{"IT77XABCDEABCDEABCDEFGHIJKL", {{"iban_0", "IT77XABCDEABCDEABCDEFGHIJKL", 0, false}}},
        CasoRicerca{"è IT69A1234512345000000000002 IT69A1234512345000000000001",
                    {{"iban_0", "IT69A1234512345000000000002", 3, false},
                     {"iban_1", "IT69A1234512345000000000001", 31, true}}}));

shared_types::Entities find_come_scritto(const std::string& testo) {
  static const auto cerca = text::Regex::compile_or_die(text::unicode_pattern(IBAN_REGEX));
  shared_types::Entities lista;
  for (const auto& m : cerca.matches(testo)) {
    const std::string c = testo.substr(m.start, m.end - m.start);
    const bool v = validate_iban_checksum(c) || iban_valido_anche_se_letto_male(c);
    const auto n = lista.size();
    lista.push_back({"iban_" + std::to_string(n), c, "[IBAN_" + std::to_string(n + 1) + "]", m.start,
                     m.end, v, shared_types::EntityCategory::Iban});
  }
  return lista;
}

TEST(FindIban, SameEntitiesAsThePatternAsWritten) {
  const std::vector<std::string> pezzi = {"IT69A1234512345000000000001", "IT69A12345", "IT", "A", "1",
                                          " ", "é", "\u0301", "_", "\u0663", "x", "\u203F", "\U0001D400", "\U0001F600", "\U0001D7D9", "\u0903", "\u2167"};
  std::mt19937 rng(13);
  for (int i = 0; i < 3000; ++i) {
    std::string testo;
    const int n = std::uniform_int_distribution<>(0, 20)(rng);
    for (int k = 0; k < n; ++k) testo += pezzi[std::uniform_int_distribution<std::size_t>(0, pezzi.size() - 1)(rng)];
    ASSERT_EQ(find_iban(testo), find_come_scritto(testo)) << testo;
  }
}

}  // namespace
}  // namespace karvelon::detection
