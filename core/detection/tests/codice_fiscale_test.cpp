#include "rules/codice_fiscale.hpp"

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

struct CasoValidazione {
  std::string codice;
  std::optional<Validazione> atteso;
};

class ComeValidato : public ::testing::TestWithParam<CasoValidazione> {};

TEST_P(ComeValidato, Tabella) { EXPECT_EQ(come_validato(GetParam().codice), GetParam().atteso); }

INSTANTIATE_TEST_SUITE_P(
    Casi, ComeValidato,
    ::testing::Values(
        CasoValidazione{"XXXYYY00A01Z000S", Validazione::Diretta},
        CasoValidazione{"RSSMRA85T10A562S", Validazione::Diretta},
        // Omocodia letter, check character computed on the code as written.
        CasoValidazione{"XXXYYY00A01Z00LV", Validazione::Diretta},
        // Omocodia letter, check character of the all-digit form.
        CasoValidazione{"XXXYYY00A01Z00LS", Validazione::Omocodia},
        // Seven omocodia letters: the whole limit of the pass.
        CasoValidazione{"XXXYYYLLALMZLLLS", Validazione::Omocodia},
        // O for 0: one, then three corrections; four is beyond repair.
        CasoValidazione{"XXXYYY0OA01Z000S", Validazione::Confusione},
        CasoValidazione{"XXXYYYOOAO1Z000S", Validazione::Confusione},
        CasoValidazione{"XXXYYYOOAOIZ000S", std::nullopt},
        // Digits read in letter positions (as a label-announced code may have).
        CasoValidazione{"XXXYYY00A01Z0005", Validazione::Confusione},  // 5 for S
        CasoValidazione{"RSSMRA85T1OA562S", Validazione::Confusione},
        CasoValidazione{"XXXYYY00A01Z000T", std::nullopt},
        CasoValidazione{"", std::nullopt},
        CasoValidazione{"XXXYYY00A01Z000", std::nullopt},
        CasoValidazione{"XXXYYY00A01Z000SS", std::nullopt},
        CasoValidazione{"xxxyyy00a01z000s", std::nullopt},
        // Sixteen characters that are not sixteen bytes; bytes that are not UTF-8.
        CasoValidazione{"XXXYYY00A01Z00\u00C8S", std::nullopt},
        CasoValidazione{"XXXYYY00A01Z000\xFF", std::nullopt}));

TEST(ValidateCfChecksum, LengthAndCase) {
  EXPECT_TRUE(validate_cf_checksum("XXXYYY00A01Z000S"));
  EXPECT_FALSE(validate_cf_checksum("XXXYYY00A01Z000s"));   // check character in lower case
  EXPECT_FALSE(validate_cf_checksum("xXXYYY00A01Z000S"));   // lower case in the first 15
  EXPECT_FALSE(validate_cf_checksum("XXXYYY00A01Z000S "));  // 17 bytes
  EXPECT_FALSE(validate_cf_checksum("XXXYYY00A01Z000"));
}

TEST(CharacterMaps, Tables) {
  const std::string omocodia = "LMNPQRSTUV";
  for (char32_t c = 0; c < 0x80; ++c) {
    const auto pos = omocodia.find(static_cast<char>(c));
    if (pos == std::string::npos) EXPECT_FALSE(cifra_da_omocodia(c).has_value()) << static_cast<int>(c);
    else EXPECT_EQ(cifra_da_omocodia(c), static_cast<char>('0' + pos));
  }
  const std::string lettere = "BDGILOQSTZ", cifre = "8061100572";
  for (char32_t c = 0; c < 0x80; ++c) {
    const auto pos = lettere.find(static_cast<char>(c));
    if (pos == std::string::npos) EXPECT_FALSE(cifra_da_confusione(c).has_value()) << static_cast<int>(c);
    else EXPECT_EQ(cifra_da_confusione(c), cifre[pos]);
  }
  const std::string da = "012568", a = "OIZSGB";
  for (char32_t c = 0; c < 0x80; ++c) {
    const auto pos = da.find(static_cast<char>(c));
    if (pos == std::string::npos) EXPECT_FALSE(lettera_da_confusione(c).has_value()) << static_cast<int>(c);
    else EXPECT_EQ(lettera_da_confusione(c), a[pos]);
  }
  EXPECT_FALSE(cifra_da_omocodia(U'l').has_value());
  EXPECT_FALSE(cifra_da_confusione(U'Ö').has_value());
}

struct CasoRicerca {
  std::string testo;
  std::vector<Atteso> atteso;
};

class FindCodiceFiscale : public ::testing::TestWithParam<CasoRicerca> {};

TEST_P(FindCodiceFiscale, Tabella) {
  const auto trovate = find_codice_fiscale(GetParam().testo);
  EXPECT_EQ(riassunto(trovate), GetParam().atteso);
  for (const auto& e : trovate) {
    EXPECT_EQ(e.category, shared_types::EntityCategory::CodiceFiscale);
    EXPECT_EQ(e.text, GetParam().testo.substr(e.start, e.end - e.start));
    EXPECT_EQ(e.placeholder, "[CODICE_FISCALE_" + std::to_string(std::stoi(e.id.substr(3)) + 1) + "]");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casi, FindCodiceFiscale,
    ::testing::Values(
        CasoRicerca{"", {}},
        CasoRicerca{"CF: XXXYYY00A01Z000S.", {{"cf_0", "XXXYYY00A01Z000S", 4, true}}},
        CasoRicerca{"XXXYYY00A01Z00LS", {{"cf_0", "XXXYYY00A01Z00LS", 0, true}}},
        CasoRicerca{"(XXXYYY0OA01Z000S)", {{"cf_0", "XXXYYY0OA01Z000S", 1, true}}},
        CasoRicerca{"XXXYYYOOAOIZ000S", {}},  // letters in digit positions, no check passes
        CasoRicerca{"XXXYYY00A01Z000T", {{"cf_0", "XXXYYY00A01Z000T", 0, false}}},
        CasoRicerca{"xxxyyy00a01z000s", {}},
        // No word boundary: a letter, a digit, an accented letter, a mark, "_" beside it.
        CasoRicerca{"AXXXYYY00A01Z000S", {}},
        CasoRicerca{"XXXYYY00A01Z000S1", {}},
        CasoRicerca{"\u00C8XXXYYY00A01Z000S", {}},
        CasoRicerca{"XXXYYY00A01Z000S\u0301", {}},
        CasoRicerca{"_XXXYYY00A01Z000S", {}},
        // Multi-byte text before: offsets in bytes.
        CasoRicerca{"è XXXYYY00A01Z000S", {{"cf_0", "XXXYYY00A01Z000S", 3, true}}},
        // Numbering in text order, skipped matches take no number.
        CasoRicerca{"XXXYYY00A01Z000S XXXYYYOOAOIZ000S XXXYYY00A01Z000T RSSMRA85T10A562S",
                    {{"cf_0", "XXXYYY00A01Z000S", 0, true},
                     {"cf_1", "XXXYYY00A01Z000T", 34, false},
                     {"cf_2", "RSSMRA85T10A562S", 51, true}}}));

TEST(FindCodiceFiscale, NumberingRestartsOnEveryCall) {
  EXPECT_EQ(find_codice_fiscale("XXXYYY00A01Z000S XXXYYY00A01Z000T").at(1).id, "cf_1");
  EXPECT_EQ(find_codice_fiscale("XXXYYY00A01Z000T").at(0).id, "cf_0");
}

TEST(FindCodiceFiscale, TextThatIsNotUtf8YieldsNothing) {
  EXPECT_TRUE(find_codice_fiscale("XXXYYY00A01Z000S \xFF").empty());
}

// The rule as written: the quoted patterns with the Unicode meaning of \b
// and \d, and the strict pattern run on every candidate.
shared_types::Entities find_come_scritto(const std::string& testo) {
  static const auto cerca = text::Regex::compile_or_die(text::unicode_pattern(CF_REGEX));
  static const auto stretta = text::Regex::compile_or_die(text::unicode_pattern(CF_REGEX_STRETTA));
  shared_types::Entities lista;
  for (const auto& m : cerca.matches(testo)) {
    const std::string codice = testo.substr(m.start, m.end - m.start);
    const auto v = come_validato(codice);
    if (!v && !stretta.matches_whole(codice)) continue;
    const auto n = lista.size();
    lista.push_back({"cf_" + std::to_string(n), codice,
                     "[CODICE_FISCALE_" + std::to_string(n + 1) + "]", m.start, m.end,
                     v.has_value(), shared_types::EntityCategory::CodiceFiscale});
  }
  return lista;
}

TEST(FindCodiceFiscale, SameEntitiesAsThePatternsAsWritten) {
  const std::vector<std::string> pezzi = {
      "XXXYYY00A01Z000S", "XXXYYY00A01Z00LS", "XXXYYY0OA01Z000S", "XXXYYY00A01Z000T",
      "A", "Z", "0", "7", "L", "O", " ", "\n", "é", "È", "\u0301", "_", "\u200D", "-", "\u0663",
      "\u00B2", "\u3000", "x", "\u203F", "\U0001D400", "\U0001F600", "\U0001D7D9", "\u0903", "\u2167"};
  std::mt19937 rng(7);
  for (int i = 0; i < 4000; ++i) {
    std::string testo;
    const int n = std::uniform_int_distribution<>(0, 40)(rng);
    for (int k = 0; k < n; ++k) testo += pezzi[std::uniform_int_distribution<std::size_t>(0, pezzi.size() - 1)(rng)];
    ASSERT_EQ(find_codice_fiscale(testo), find_come_scritto(testo)) << testo;
  }
}

}  // namespace
}  // namespace karvelon::detection

namespace karvelon::detection {
namespace {

// The checksum read literally: a digit or capital letter is its value at an
// odd position and PARITY_TABLE's at an even one; any other byte fails.
bool checksum_letterale(std::string_view codice) {
  if (codice.size() != 16) return false;
  unsigned somma = 0;
  for (std::size_t i = 0; i < 15; ++i) {
    const char c = codice[i];
    unsigned valore;
    if (c >= '0' && c <= '9') valore = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'Z') valore = static_cast<unsigned>(c - 'A');
    else return false;
    somma += i % 2 == 0 ? PARITY_TABLE[valore] : valore;
  }
  return codice[15] == static_cast<char>('A' + somma % 26);
}

// The table-driven checksum against the literal reading, on random codes of
// digits, capitals, lower case and other bytes, half of them given the check
// letter that makes them pass when their first fifteen can.
TEST(ChecksumCf, SameAsTheLiteralReading) {
  const std::string alfabeto = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZaz/@[`:\x80\xFF";
  std::mt19937_64 rng(616);
  std::size_t validi = 0;
  for (int i = 0; i < 200'000; ++i) {
    std::string codice(15 + rng() % 3, ' ');
    for (char& c : codice) c = alfabeto[rng() % (rng() % 8 == 0 ? alfabeto.size() : 62)];
    if (codice.size() >= 16 && rng() % 2 == 0)
      for (char l = 'A'; l <= 'Z'; ++l) {
        codice[15] = l;
        if (checksum_letterale(codice)) break;
      }
    const bool atteso = checksum_letterale(codice);
    ASSERT_EQ(validate_cf_checksum(codice), atteso) << codice;
    validi += atteso;
  }
  EXPECT_GT(validi, 20'000u);
}

// come_validato read literally, through the repair functions one character
// at a time (the scan reads them from byte tables).
std::optional<Validazione> come_validato_letterale(std::string_view codice) {
  if (validate_cf_checksum(codice)) return Validazione::Diretta;
  if (codice.size() != 16) return std::nullopt;
  for (char c : codice)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  const std::size_t cifre[] = {6, 7, 9, 10, 12, 13, 14};
  const std::size_t lettere[] = {0, 1, 2, 3, 4, 5, 8, 11, 15};
  auto cifra = [](char c) { return c >= '0' && c <= '9'; };
  std::string r(codice);
  int n = 0;
  for (std::size_t i : cifre)
    if (!cifra(r[i]))
      if (const auto d = cifra_da_omocodia(static_cast<unsigned char>(r[i]))) r[i] = *d, ++n;
  if (n >= 1 && n <= 7 && validate_cf_checksum(r)) return Validazione::Omocodia;
  r = std::string(codice);
  n = 0;
  for (std::size_t i : cifre)
    if (!cifra(r[i]))
      if (const auto d = cifra_da_confusione(static_cast<unsigned char>(r[i]))) r[i] = *d, ++n;
  for (std::size_t i : lettere)
    if (cifra(r[i]))
      if (const auto l = lettera_da_confusione(static_cast<unsigned char>(r[i]))) r[i] = *l, ++n;
  if (n >= 1 && n <= 3 && validate_cf_checksum(r)) return Validazione::Confusione;
  return std::nullopt;
}

// Valid codes with a few characters swapped for their omocodia letters or
// their look-alikes (and random ones), against the literal reading.
TEST(ComeValidatoCasuale, SameAsTheLiteralReading) {
  const std::string codici[] = {"RSSMRA85T10A562S", "XXXYYY00A01Z000S"};
  const std::string scambi = "LMNPQRSTUVBDGIOZ0125689AXa";
  std::mt19937_64 rng(4242);
  std::size_t riparati = 0;
  for (int i = 0; i < 200'000; ++i) {
    std::string c = codici[rng() % 2];
    if (rng() % 10 == 0)
      for (char& x : c) x = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[rng() % 36];
    for (int k = static_cast<int>(rng() % 5); k > 0; --k) c[rng() % 16] = scambi[rng() % scambi.size()];
    const auto atteso = come_validato_letterale(c);
    ASSERT_EQ(come_validato(c), atteso) << c;
    riparati += atteso.has_value() && *atteso != Validazione::Diretta;
  }
  EXPECT_GT(riparati, 2'000u);
}

}  // namespace
}  // namespace karvelon::detection
