#include "rules/cap.hpp"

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

// CAP_REGEX compiled as written, with the common meaning of \d and \b.
const text::Regex& regex_letterale() {
  static const text::Regex regex = text::Regex::compile_or_die(text::unicode_pattern(CAP_REGEX));
  return regex;
}

// The postal-code search exactly as stated: every match of CAP_REGEX, skipped
// unless 5 bytes long, then the literal context test.
shared_types::Entities ricerca_letterale(std::string_view testo) {
  shared_types::Entities out;
  for (const Match& m : regex_letterale().matches(testo)) {
    if (m.end - m.start != 5) continue;
    if (!contesto::sembra_un_cap(testo, m.start, m.end)) continue;
    const std::size_t n = out.size();
    shared_types::DetectedEntity e;
    e.id = "cap_" + std::to_string(n);
    e.text = std::string(testo.substr(m.start, 5));
    e.placeholder = "[CAP_" + std::to_string(n + 1) + "]";
    e.start = m.start;
    e.end = m.end;
    e.validated = false;
    e.category = shared_types::EntityCategory::Cap;
    out.push_back(std::move(e));
  }
  return out;
}

struct CasoCap {
  std::string testo;
  std::vector<Atteso> atteso;
};

void PrintTo(const CasoCap& c, std::ostream* os) { *os << '"' << c.testo << '"'; }

class FindCap : public ::testing::TestWithParam<CasoCap> {};

TEST_P(FindCap, Tabella) {
  const auto& c = GetParam();
  const auto trovate = find_cap(c.testo);
  EXPECT_EQ(riassunto(trovate), c.atteso);
  for (std::size_t i = 0; i < trovate.size(); ++i) {
    EXPECT_EQ(trovate[i].category, shared_types::EntityCategory::Cap);
    EXPECT_EQ(trovate[i].placeholder, "[CAP_" + std::to_string(i + 1) + "]");
    EXPECT_EQ(trovate[i].end, trovate[i].start + 5);
  }
  EXPECT_EQ(trovate, ricerca_letterale(c.testo));
}

INSTANTIATE_TEST_SUITE_P(
    Casi, FindCap,
    ::testing::Values(
        CasoCap{"", {}},
        CasoCap{"Via Roma 1, 00100 Roma", {{"cap_0", "00100", 12, false}}},
        CasoCap{"Via Roma 1, 00100 roma", {}},
        CasoCap{"Via Roma 1 - 00100 - Roma", {{"cap_0", "00100", 13, false}}},
        CasoCap{"CAP 00100", {{"cap_0", "00100", 4, false}}},
        CasoCap{"c.a.p.: 20121", {{"cap_0", "20121", 8, false}}},
        CasoCap{"CAP 00100 roma", {{"cap_0", "00100", 4, false}}},
        CasoCap{"Piazza Duomo 1\n20121 Milano", {}},
        CasoCap{"viale X 20121 (MI)", {}},
        // Byte offsets after multi-byte characters.
        CasoCap{"\xC3\xA8 CAP 00100", {{"cap_0", "00100", 7, false}}},
        CasoCap{"Citt\xC3\xA0: Via Roma 1, 00100 Roma", {{"cap_0", "00100", 20, false}}},
        // Five digits standing as a word of their own.
        CasoCap{"CAP 001000", {}},
        CasoCap{"CAP 0010", {}},
        CasoCap{"CAP a00100", {}},
        CasoCap{"CAP 00100a", {}},
        CasoCap{"CAP _00100", {}},          // connector punctuation is a word character
        CasoCap{"CAP 00100\xC3\xA9", {}},    // so is "é"
        CasoCap{"CAP 00100\xCC\x81", {}},    // and a combining mark
        CasoCap{"CAP 00100\xE2\x80\x8D", {}},  // and the zero-width joiner
        CasoCap{"CAP 00100.", {{"cap_0", "00100", 4, false}}},
        CasoCap{"CAP 00100\xC2\xB2", {{"cap_0", "00100", 4, false}}},  // "²" is no word character
        // A digit outside ASCII makes a match that is no postal code.
        CasoCap{"CAP 0010\xD9\xA0", {}},      // Arabic-Indic zero
        CasoCap{"CAP \xEF\xBC\x90\xEF\xBC\x90\xEF\xBC\x91\xEF\xBC\x90\xEF\xBC\x90", {}},  // full width
        CasoCap{"CAP 0010\xD9\xA0 CAP 00100", {{"cap_0", "00100", 15, false}}},
        // Numbering counts the kept codes only.
        CasoCap{"CAP 00100, Ordine 12345, c.a.p. 20121",
                {{"cap_0", "00100", 4, false}, {"cap_1", "20121", 32, false}}},
        CasoCap{"Via Roma 1, 00100 Roma\nVia Po 2, 10100 Torino",
                {{"cap_0", "00100", 12, false}, {"cap_1", "10100", 33, false}}},
        // A code at the very start has an empty window.
        CasoCap{"00100 Roma, via Verdi", {{"cap_0", "00100", 0, false}}},
        CasoCap{"Via Roma 00100", {}}));

TEST(FindCap, TestoNonUtf8NonHaCodici) { EXPECT_TRUE(find_cap("CAP 00100 \xFF").empty()); }

TEST(FindCap, CandidatiUgualiAlModelloFiltrato) {
  // The search yields exactly the 5-byte matches of CAP_REGEX.
  const std::vector<std::string> pezzi = {"0",  "1",           "\xD9\xA3", "a", "_", " ",
                                          "-",  "\xC3\xA9",    "\xCC\x81", "\xE2\x80\x8D",
                                          "\xC2\xB2", "12345", "9"};
  std::mt19937_64 rng(99);
  std::size_t con = 0;
  for (int i = 0; i < 100'000; ++i) {
    std::string s;
    const std::size_t n = rng() % 17;
    for (std::size_t k = 0; k < n; ++k) s += pezzi[rng() % pezzi.size()];
    std::vector<Match> attese, trovate;
    for (const Match& m : regex_letterale().matches(s))
      if (m.end - m.start == 5) attese.push_back(m);
    trovate = corrispondenze_cap(*text::ValidUtf8::check(s));
    ASSERT_EQ(trovate, attese) << "\"" << s << "\"";
    if (!attese.empty()) ++con;
  }
  EXPECT_GT(con, 5'000u);
}

// The same across the 64-byte blocks the search reads: stretches without
// digits of every length (whole blocks of them too) between the pieces, so
// that codes start, end and straddle anywhere in a block.
TEST(FindCap, CandidatiUgualiAlModelloFiltratoAttraversoIBlocchi) {
  const std::vector<std::string> pezzi = {"0", "1", "12345", "123456", "1234", "\xD9\xA3", "_", "a", " "};
  std::mt19937_64 rng(7);
  std::size_t con = 0;
  for (int i = 0; i < 20'000; ++i) {
    std::string s;
    const std::size_t n = 1 + rng() % 6;
    for (std::size_t k = 0; k < n; ++k) {
      s += std::string(rng() % 140, rng() % 2 ? ' ' : 'x');
      s += pezzi[rng() % pezzi.size()];
      if (rng() % 2) s += pezzi[rng() % pezzi.size()];
    }
    std::vector<Match> attese;
    for (const Match& m : regex_letterale().matches(s))
      if (m.end - m.start == 5) attese.push_back(m);
    ASSERT_EQ(corrispondenze_cap(*text::ValidUtf8::check(s)), attese) << "\"" << s << "\"";
    if (!attese.empty()) ++con;
  }
  EXPECT_GT(con, 2'000u);
}

TEST(FindCap, UgualeAllaRicercaLetteraleSuTestiCasuali) {
  const std::vector<std::string> pezzi = {
      "via ", "Via ", "piazza ", "cap ", "CAP", "c.a.p", "\n", "\r", " ", " ", ",", "-", "\t",
      "Roma", "roma", "00100", "12345", "123456", "0010\xD9\xA0", "\xC3\xA8", "\xC3\x88",
      "\xE2\x80\xA8", "1", "(", "_"};
  std::mt19937_64 rng(2024);
  std::size_t trovati = 0;
  for (int i = 0; i < 100'000; ++i) {
    std::string s;
    const std::size_t n = rng() % 16;
    for (std::size_t k = 0; k < n; ++k) s += pezzi[rng() % pezzi.size()];
    const auto attese = ricerca_letterale(s);
    ASSERT_EQ(find_cap(s), attese) << "\"" << s << "\"";
    trovati += attese.size();
  }
  EXPECT_GT(trovati, 2'000u);
}

TEST(FindCap, UnaRigaLungaDiIndirizzi) {
  // Addresses separated by carriage returns make one line; every code on it
  // is believed, and the line is only read once (see ContestoCap).
  std::string testo;
  std::vector<std::size_t> inizi;
  while (testo.size() < (1u << 20)) {
    testo += "Via Roma 1, ";
    inizi.push_back(testo.size());
    testo += "00100 Roma\r";
  }
  const auto trovate = find_cap(testo);
  ASSERT_EQ(trovate.size(), inizi.size());
  for (std::size_t i = 0; i < inizi.size(); ++i) EXPECT_EQ(trovate[i].start, inizi[i]);
  EXPECT_EQ(trovate.back().id, "cap_" + std::to_string(inizi.size() - 1));

  // Codes without an address word and without a capitalised word after them.
  std::string senza;
  while (senza.size() < (1u << 20)) senza += "n. 12345 ";
  EXPECT_TRUE(find_cap(senza).empty());
}

}  // namespace
}  // namespace karvelon::detection
