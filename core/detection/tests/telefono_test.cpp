#include "rules/telefono.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/unicode_pattern.hpp"
#include "rules/contesto.hpp"
#include "test_support.hpp"

namespace karvelon::detection {
namespace {

using test::Atteso;
using test::riassunto;
using text::Match;

// TELEFONO_REGEX compiled as written, with the common meaning of \d and \s.
const text::Regex& regex_letterale() {
  static const text::Regex regex =
      text::Regex::compile_or_die(text::unicode_pattern(TELEFONO_REGEX));
  return regex;
}

// The phone rule exactly as stated, step by step.
shared_types::Entities ricerca_letterale(std::string_view testo) {
  shared_types::Entities out;
  for (const Match& m : regex_letterale().matches(testo)) {
    const std::string_view candidato = testo.substr(m.start, m.end - m.start);
    std::string pulito;
    for (char c : candidato)
      if (c != ' ' && c != '-') pulito += c;
    if (!(pulito.starts_with("+39") || pulito.starts_with('0') || pulito.starts_with('3')))
      continue;
    if (!contesto::sembra_un_telefono(testo, m.start, candidato)) continue;
    const std::size_t n = out.size();
    shared_types::DetectedEntity e;
    e.id = "tel_" + std::to_string(n);
    e.text = std::string(candidato);
    e.placeholder = "[TELEFONO_" + std::to_string(n + 1) + "]";
    e.start = m.start;
    e.end = m.end;
    e.validated = false;
    e.category = shared_types::EntityCategory::Telefono;
    out.push_back(std::move(e));
  }
  return out;
}

struct CasoTelefono {
  std::string testo;
  std::vector<Atteso> atteso;
};

void PrintTo(const CasoTelefono& c, std::ostream* os) { *os << '"' << c.testo << '"'; }

class FindTelefono : public ::testing::TestWithParam<CasoTelefono> {};

TEST_P(FindTelefono, Tabella) {
  const auto& c = GetParam();
  const auto trovate = find_telefono_italiano(c.testo);
  EXPECT_EQ(riassunto(trovate), c.atteso);
  for (std::size_t i = 0; i < trovate.size(); ++i) {
    EXPECT_EQ(trovate[i].category, shared_types::EntityCategory::Telefono);
    EXPECT_EQ(trovate[i].placeholder, "[TELEFONO_" + std::to_string(i + 1) + "]");
    EXPECT_EQ(trovate[i].end, trovate[i].start + trovate[i].text.size());
  }
  EXPECT_EQ(trovate, ricerca_letterale(c.testo));
}

// Arabic-Indic digits, two bytes each.
#define AR_0 "\xD9\xA0"
#define AR_3 "\xD9\xA3"
#define AR_6 "\xD9\xA6"
#define AR_1234567 "\xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4\xD9\xA5\xD9\xA6\xD9\xA7"

INSTANTIATE_TEST_SUITE_P(
    Casi, FindTelefono,
    ::testing::Values(
        CasoTelefono{"", {}},
        CasoTelefono{"Tel. 06 1234567", {{"tel_0", "06 1234567", 5, false}}},
        CasoTelefono{"+39 333 1234567", {{"tel_0", "+39 333 1234567", 0, false}}},
        CasoTelefono{"Cell: 333-1234567", {{"tel_0", "333-1234567", 6, false}}},
        CasoTelefono{"Mario 333 1234567", {}},
        CasoTelefono{"numero 0612345678", {}},
        CasoTelefono{"fattura 2023 1234567", {}},
        CasoTelefono{"tel. fattura 2023 1234567", {}},  // the cleaned form begins with 2
        CasoTelefono{"Mario +393331234567", {{"tel_0", "+393331234567", 6, false}}},
        CasoTelefono{"Mario 39 333 1234567", {}},        // 39 without a plus needs a word
        CasoTelefono{"tel 39 333 1234567", {{"tel_0", "39 333 1234567", 4, false}}},
        // Separators: one white-space character or one hyphen.
        CasoTelefono{"Tel.\t06\t1234567", {{"tel_0", "06\t1234567", 5, false}}},
        CasoTelefono{"Tel. 06\n1234567", {{"tel_0", "06\n1234567", 5, false}}},
        CasoTelefono{"Tel. 06\xC2\xA0" "1234567", {{"tel_0", "06\xC2\xA0" "1234567", 5, false}}},
        CasoTelefono{"Tel. 06\xE1\xA0\x8E" "1234567", {}},  // U+180E is no white space
        CasoTelefono{"Tel. 06  1234567", {}},               // two blanks are two separators
        // No word boundaries: a match may start or end inside a run of digits.
        CasoTelefono{"tel 0612345678901234", {{"tel_0", "0612345678901", 4, false}}},
        // Digits outside ASCII are digits; the first character must still be
        // an ASCII 0 or 3, or the number must begin with +39.
        CasoTelefono{"Tel. 06 " AR_1234567, {{"tel_0", "06 " AR_1234567, 5, false}}},
        CasoTelefono{"06 " AR_1234567, {}},
        CasoTelefono{"Tel. " AR_0 AR_6 " " AR_1234567, {}},
        CasoTelefono{"+39 " AR_3 AR_3 AR_3 " " AR_1234567,
                     {{"tel_0", "+39 " AR_3 AR_3 AR_3 " " AR_1234567, 0, false}}},
        // Byte offsets after multi-byte characters.
        CasoTelefono{"\xC3\xA8 tel 06 1234567", {{"tel_0", "06 1234567", 7, false}}},
        // The phone word must be among the 30 characters before.
        CasoTelefono{"Tel. " + std::string(26, 'x') + "06 1234567", {}},
        CasoTelefono{"Tel. " + std::string(25, 'x') + "06 1234567",
                     {{"tel_0", "06 1234567", 30, false}}},
        // Numbering counts the kept numbers only.
        CasoTelefono{"Tel. 06 1234567. Poi il signor Mario Rossi, 333 1234567; cell 333 7654321",
                     {{"tel_0", "06 1234567", 5, false}, {"tel_1", "333 7654321", 62, false}}}));

TEST(FindTelefono, TestoNonUtf8NonHaNumeri) {
  EXPECT_TRUE(find_telefono_italiano("+39 333 1234567 \xFF").empty());
}

// Pieces that make phone-like strings: digits (ASCII and not), the country
// code, separators of each kind and characters that are none of these.
const std::vector<std::string> PEZZI = {
    "0", "3", "9", "1", "1234", "06", "1234567", "39", "+39", "+", " ", "-", "\t", "\n", AR_3, AR_0,
    "\xC2\xA0", "\xE1\xA0\x8E", "\xE3\x80\x80", "a", "/", "tel ", "\xC3\xA8"};

std::string testo_casuale(std::mt19937_64& rng, std::size_t pezzi_massimi) {
  std::string s;
  const std::size_t n = rng() % (pezzi_massimi + 1);
  for (std::size_t k = 0; k < n; ++k) s += PEZZI[rng() % PEZZI.size()];
  return s;
}

TEST(FindTelefono, CorrispondenzeUgualiAlModello) {
  std::mt19937_64 rng(31);
  std::size_t con = 0;
  for (int i = 0; i < 110'000; ++i) {
    // Mostly short strings, and some long ones with many stretches of digits.
    const std::string s = testo_casuale(rng, i < 100'000 ? 20 : 300);
    std::vector<Match> attese, trovate;
    for (const Match& m : regex_letterale().matches(s)) attese.push_back(m);
    trovate = corrispondenze_telefono(*text::ValidUtf8::check(s));
    ASSERT_EQ(trovate, attese) << "\"" << s << "\"";
    if (!attese.empty()) ++con;
  }
  EXPECT_GT(con, 10'000u);
}

// ASCII text only, with every ASCII separator of the pattern: the stretches
// that are matched without the engine.
TEST(FindTelefono, CorrispondenzeAsciiUgualiAlModello) {
  const std::vector<std::string> pezzi = {"0", "3", "9", "39", "+39", "+", "12", "123", "1234567", "12345678",
                                          " ", "-", "\t", "\n", "\r", "\x0B", "\x0C", "a", "/", "+3", "393"};
  std::mt19937_64 rng(33);
  std::size_t con = 0;
  for (int i = 0; i < 100'000; ++i) {
    std::string s;
    const std::size_t n = rng() % (i < 90'000 ? 16 : 200);
    for (std::size_t k = 0; k < n; ++k) s += pezzi[rng() % pezzi.size()];
    std::vector<Match> attese;
    for (const Match& m : regex_letterale().matches(s)) attese.push_back(m);
    ASSERT_EQ(corrispondenze_telefono(*text::ValidUtf8::check(s)), attese) << "\"" << s << "\"";
    con += !attese.empty();
  }
  EXPECT_GT(con, 20'000u);
}

TEST(FindTelefono, UgualeAllaRicercaLetteraleSuTestiCasuali) {
  std::mt19937_64 rng(32);
  std::size_t trovati = 0;
  for (int i = 0; i < 100'000; ++i) {
    const std::string s = testo_casuale(rng, 20);
    const auto attese = ricerca_letterale(s);
    ASSERT_EQ(find_telefono_italiano(s), attese) << "\"" << s << "\"";
    trovati += attese.size();
  }
  EXPECT_GT(trovati, 5'000u);
}

TEST(FindTelefono, LungheSerieDiCifre) {
  // Every 13 digits make one match; with a phone word before each one, all are
  // kept, numbered in order.
  std::string testo;
  std::vector<std::size_t> inizi;
  while (testo.size() < (1u << 20)) {
    testo += "tel ";
    inizi.push_back(testo.size());
    testo += "0612345678901 ";
  }
  const auto trovate = find_telefono_italiano(testo);
  ASSERT_EQ(trovate.size(), inizi.size());
  for (std::size_t i = 0; i < inizi.size(); ++i) {
    EXPECT_EQ(trovate[i].start, inizi[i]);
    EXPECT_EQ(trovate[i].id, "tel_" + std::to_string(i));
  }
  EXPECT_TRUE(find_telefono_italiano(std::string(1u << 20, '0')).empty());
}

}  // namespace
}  // namespace karvelon::detection
