#include "rules/contesto.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "karvelon/text/unicode.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::contesto {
namespace {

// ---------------------------------------------------------------------------
// Lower-casing for the keyword searches

// The two facts minuscole_per_parole rests on, over every code point.
TEST(MinuscolePerParole, OnlyTwoCharactersLowerToAsciiAndOnlyTwoToAGrave) {
  std::vector<char32_t> ad_ascii, ad_a_grave;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string s;
    text::append_utf8(s, c);
    const std::string minuscolo = text::to_lower(s);
    if (std::any_of(minuscolo.begin(), minuscolo.end(), [](char b) { return static_cast<unsigned char>(b) < 0x80; }))
      ad_ascii.push_back(c);
    if (minuscolo.find("\xC3\xA0") != std::string::npos) ad_a_grave.push_back(c);
  }
  EXPECT_EQ(ad_ascii, (std::vector<char32_t>{0x130, 0x212A}));
  EXPECT_EQ(ad_a_grave, (std::vector<char32_t>{0xC0, 0xE0}));
}

// The two facts that make the shortened lists answer as the whole ones: each
// word of a list holds a word of its shortened list, which is a part of it.
template <std::size_t N>
void verifica_essenziali(const std::array<std::string_view, N>& parole) {
  const Essenziali<N> e = essenziali(parole);
  const auto prime = std::span(e.parole).first(e.quante);
  for (std::string_view p : parole)
    EXPECT_TRUE(std::any_of(prime.begin(), prime.end(), [&](std::string_view q) { return p.find(q) != p.npos; })) << p;
  for (std::string_view q : prime) EXPECT_NE(std::find(parole.begin(), parole.end(), q), parole.end()) << q;
}

TEST(Essenziali, EveryWordHoldsOneAndTheyComeFromTheList) {
  verifica_essenziali(PAROLE_TELEFONO);
  verifica_essenziali(PAROLE_CAP);
  verifica_essenziali(PAROLE_INDIRIZZO);
  EXPECT_EQ(essenziali(PAROLE_TELEFONO).quante, 13u);  // "telefono…", "cellulare", "chiamare"… go
  constexpr std::array<std::string_view, 4> doppie = {"ab", "ab", "xaby", "c"};
  EXPECT_EQ(essenziali(doppie).quante, 2u);
}

template <std::size_t N>
bool contiene_letterale(const std::string& testo, const std::array<std::string_view, N>& parole) {
  const std::string minuscolo = text::to_lower(testo);
  return std::any_of(parole.begin(), parole.end(),
                     [&](std::string_view p) { return minuscolo.find(p) != std::string::npos; });
}

TEST(MinuscolePerParole, SameKeywordsAsTheFullLowerCasing) {
  const std::vector<std::string> pezzi = {
      "TEL", "tel", "T", "EL", "Cell", "FAX", "Numero Verde", "CAP", "c.A.p", "VIA ", "Via", " ", "LOCALIT",
      "Localit", "\xC3\x80", "\xC3\xA0", "A", "\xC3\x88", "\xC4\xB0", "\xE2\x84\xAA", "\xCE\xA3", "I", "K",
      "\xE2\x80\xA8", "x", "fra", "z.", "RESIDENTE", "\xF0\x9F\x98\x80", "\xC3\x9F"};
  std::mt19937_64 rng(77);
  std::size_t trovate[3] = {}, ricadute = 0;
  std::string spazio;
  for (int i = 0; i < 30'000; ++i) {
    std::string s;
    const std::size_t n = rng() % 12;
    for (std::size_t k = 0; k < n; ++k) s += pezzi[rng() % pezzi.size()];
    std::vector<char> buffer(s.size());
    ricadute += !minuscole_per_parole(s, buffer.data());
    const bool attese[3] = {contiene_letterale(s, PAROLE_TELEFONO), contiene_letterale(s, PAROLE_CAP),
                            contiene_letterale(s, PAROLE_INDIRIZZO)};
    ASSERT_EQ(minuscolo_contiene_una(s, PAROLE_TELEFONO, spazio), attese[0]) << s;
    ASSERT_EQ(minuscolo_contiene_una(s, PAROLE_CAP, spazio), attese[1]) << s;
    ASSERT_EQ(minuscolo_contiene_una(s, PAROLE_INDIRIZZO, spazio), attese[2]) << s;
    for (int k = 0; k < 3; ++k) trovate[k] += attese[k];
  }
  for (std::size_t t : trovate) EXPECT_GT(t, 1'000u);
  EXPECT_GT(ricadute, 1'000u);
}

// The 16-byte steps (and the last, overlapping one) against the byte-by-byte
// form, on texts of every length up to 80 bytes, ASCII or not.
TEST(MinuscolePerParole, SameAsByteByByte) {
  const std::vector<std::string> pezzi = {"a", "Z", "M", "@", "[", "`", "{", "0", " ", "\xC3\x80", "\xC3\xA0",
                                          "\xC3\x88", "\xC4\xB0", "\xE2\x84\xAA", "\xC3", "\x80", "\xE2\x82\xAC"};
  std::mt19937_64 rng(99);
  std::size_t confrontati = 0;
  for (int i = 0; i < 50'000; ++i) {
    std::string s;
    const std::size_t lunghezza = rng() % 81;
    const bool ascii = rng() % 2 == 0;
    while (s.size() < lunghezza) s += pezzi[rng() % (ascii ? 9 : pezzi.size())];
    // Byte by byte: A-Z lowered, C3 80 written C3 A0, no answer with U+0130 or U+212A.
    std::string atteso = s;
    bool risponde = true;
    for (std::size_t k = 0; k < s.size(); ++k) {
      const auto b = static_cast<unsigned char>(s[k]);
      if (b >= 'A' && b <= 'Z') atteso[k] = static_cast<char>(b | 0x20);
      if (b == 0x80 && k > 0 && static_cast<unsigned char>(s[k - 1]) == 0xC3) atteso[k] = '\xA0';
      if (s.compare(k, 2, "\xC4\xB0") == 0 || s.compare(k, 3, "\xE2\x84\xAA") == 0) risponde = false;
    }
    std::string out(s.size(), '\0');
    ASSERT_EQ(minuscole_per_parole(s, out.data()), risponde) << s;
    if (risponde) {
      ASSERT_EQ(out, atteso) << s;
      ++confrontati;
    }
  }
  EXPECT_GT(confrontati, 25'000u);
}

// The one-pass search by first byte against a search for every word of the
// whole list in turn, on lower-case texts made of the words, their pieces
// and near misses, at every offset.
template <std::size_t N>
bool contiene_ogni_parola(std::string_view testo, const std::array<std::string_view, N>& parole) {
  return std::any_of(parole.begin(), parole.end(),
                     [&](std::string_view p) { return testo.find(p) != std::string_view::npos; });
}

template <std::size_t N>
void verifica_per_iniziali(const std::array<std::string_view, N>& parole, std::uint64_t seme) {
  const Essenziali<N> e = essenziali(parole);
  const Iniziali<N> in = iniziali(e);
  const Coppie<N> c = coppie(e);
  std::vector<std::string> pezzi = {" ", "x", "t", "te", "c", "ce", ".", "a", "\xC3\xA0", "\xC3", "\n", "numero ",
                                    "verd", "chiam", "rispon", "contatt", "ca", "c.a.", "p", "vi", "fraz", "sede "};
  for (std::string_view p : parole) {
    pezzi.emplace_back(p);
    pezzi.emplace_back(p.substr(0, p.size() - 1));  // one byte short
    pezzi.emplace_back(p.substr(1));                // the first byte missing
  }
  std::mt19937_64 rng(seme);
  std::size_t trovate = 0, mancate = 0;
  for (int i = 0; i < 40'000; ++i) {
    std::string s;
    const std::size_t n = rng() % 8;
    for (std::size_t k = 0; k < n; ++k) s += pezzi[rng() % pezzi.size()];
    const bool attesa = contiene_ogni_parola(s, parole);
    ASSERT_EQ(contiene_per_iniziali(s, e, in), attesa) << s;
    // The search by pairs of first bytes, with random bytes in the 16 it
    // may read past the text (a word's own bytes among them).
    std::string con_margine = s;
    for (int k = 0; k < 16; ++k) con_margine += static_cast<char>(rng() % 4 == 0 ? 't' : rng() % 256);
    if (tutte_di_due_byte(e)) {
      ASSERT_EQ(contiene_per_coppie(std::string_view(con_margine).substr(0, s.size()), e, in, c), attesa) << s;
    }
    // The same text cut at every length: words at the very end.
    for (std::size_t l = 0; l < s.size(); l += 1 + rng() % 4) {
      const bool attesa_qui = contiene_ogni_parola(std::string_view(s).substr(0, l), parole);
      ASSERT_EQ(contiene_per_iniziali(std::string_view(s).substr(0, l), e, in), attesa_qui) << s << " " << l;
      if (tutte_di_due_byte(e)) {
        ASSERT_EQ(contiene_per_coppie(std::string_view(con_margine).substr(0, l), e, in, c), attesa_qui) << s << " " << l;
      }
    }
    (attesa ? trovate : mancate) += 1;
  }
  EXPECT_GT(trovate, 5'000u);
  EXPECT_GT(mancate, 5'000u);
}

TEST(ContienePerIniziali, SameAsSearchingEveryWordOfTheList) {
  verifica_per_iniziali(PAROLE_TELEFONO, 11);
  verifica_per_iniziali(PAROLE_CAP, 12);
  verifica_per_iniziali(PAROLE_INDIRIZZO, 13);
}

// ---------------------------------------------------------------------------
// prima_di

struct CasoPrimaDi {
  std::string testo;
  std::size_t pos;
  std::size_t n;
  std::string atteso;
};

void PrintTo(const CasoPrimaDi& c, std::ostream* os) { *os << '"' << c.testo << '"'; }

class PrimaDi : public ::testing::TestWithParam<CasoPrimaDi> {};

TEST_P(PrimaDi, Tabella) {
  const auto& c = GetParam();
  const std::string_view parte = prima_di(c.testo, c.pos, c.n);
  EXPECT_EQ(parte, c.atteso);
  // A view into the text that ends at the position.
  EXPECT_EQ(parte.data() + parte.size(), c.testo.data() + std::min(c.pos, c.testo.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Casi, PrimaDi,
    ::testing::Values(CasoPrimaDi{"abcdef", 4, 2, "cd"},
                      CasoPrimaDi{"abcdef", 4, 4, "abcd"},
                      CasoPrimaDi{"abcdef", 4, 10, "abcd"},  // fewer characters precede
                      CasoPrimaDi{"abcdef", 0, 3, ""},
                      CasoPrimaDi{"abcdef", 6, 0, ""},
                      CasoPrimaDi{"", 0, 5, ""},
                      // Characters, not bytes: "è" is 2 bytes, "€" 3, "😀" 4.
                      CasoPrimaDi{"\xC3\xA8\xC3\xA8\xC3\xA8", 6, 2, "\xC3\xA8\xC3\xA8"},
                      CasoPrimaDi{"a\xE2\x82\xAC" "b", 5, 2, "\xE2\x82\xAC" "b"},
                      CasoPrimaDi{"x\xF0\x9F\x98\x80y", 6, 2, "\xF0\x9F\x98\x80y"},
                      CasoPrimaDi{"x\xF0\x9F\x98\x80y", 6, 3, "x\xF0\x9F\x98\x80y"},
                      CasoPrimaDi{"ab", 9, 1, "b"}));  // a position past the end is the end

// The shortcut over ASCII against stepping back character by character, on
// random bytes (ASCII, lead and continuation bytes, valid or not), every
// position and window length around the eight-byte steps.
TEST(PrimaDiSuTestiCasuali, SameAsSteppingBackCharacterByCharacter) {
  static constexpr unsigned char pool[] = {'a', ' ', '1', 0x7F, 0x80, 0xA8, 0xBF, 0xC3, 0xE2, 0xF0};
  std::mt19937 rng(12);
  for (int giro = 0; giro < 20000; ++giro) {
    std::string testo;
    const std::size_t lunghezza = std::uniform_int_distribution<std::size_t>(0, 70)(rng);
    const bool quasi_ascii = giro % 2 == 0;
    for (std::size_t i = 0; i < lunghezza; ++i)
      testo += static_cast<char>(quasi_ascii && rng() % 16 != 0 ? 'a' : pool[rng() % sizeof pool]);
    const std::size_t pos = std::uniform_int_distribution<std::size_t>(0, lunghezza + 2)(rng);
    const std::size_t n = std::uniform_int_distribution<std::size_t>(0, 40)(rng);
    const std::size_t fine = std::min(pos, testo.size());
    std::size_t inizio = fine;
    for (std::size_t k = 0; k < n && inizio > 0; ++k) inizio = text::previous_character_start(testo, inizio);
    const std::string_view parte = prima_di(testo, pos, n);
    ASSERT_EQ(parte.data(), testo.data() + inizio) << giro;
    ASSERT_EQ(parte.size(), fine - inizio) << giro;
  }
}

// ---------------------------------------------------------------------------
// sembra_un_telefono

struct CasoTelefono {
  std::string prima;      // the text before the candidate
  std::string candidato;  // the candidate, which follows it
  bool atteso;
};

void PrintTo(const CasoTelefono& c, std::ostream* os) { *os << '"' << c.prima + c.candidato << '"'; }

class SembraUnTelefono : public ::testing::TestWithParam<CasoTelefono> {};

TEST_P(SembraUnTelefono, Tabella) {
  const auto& c = GetParam();
  const std::string testo = c.prima + c.candidato + " e altro testo";
  EXPECT_EQ(sembra_un_telefono(testo, c.prima.size(), c.candidato), c.atteso);
}

// Against its literal reading: the 30 characters before the candidate,
// lower-cased in full, searched for every word of the list. Texts of
// keywords in every case, letters, digits and characters outside ASCII
// (U+0130 and U+212A among them), the candidate at every character start.
TEST(SembraUnTelefono, SameAsTheLiteralReading) {
  const std::vector<std::string> pezzi = {"Tel", "TEL. ", "tel", "Telefono", "CELL", "Fax:", "Numero Verde", "numero  verde",
                                          "chiama", "Rispond", "segreteria", "ph", "one", "x", " ", "\n", "3", "06",
                                          "\xC3\xA0", "\xC3\x80", "\xC4\xB0", "\xE2\x84\xAA", "\xE2\x82\xAC",
                                          "aaaaaaaaaaaaaaaa", "T", "e", "l"};
  std::mt19937_64 rng(30);
  std::size_t credute = 0, no = 0;
  for (int giro = 0; giro < 30'000; ++giro) {
    std::string testo;
    const std::size_t quanti = rng() % 14;
    for (std::size_t k = 0; k < quanti; ++k) testo += pezzi[rng() % pezzi.size()];
    const std::string candidato = rng() % 8 == 0 ? "+39 333 1234567" : "333 1234567";
    const std::size_t start = testo.size();
    testo += candidato + (rng() % 2 ? "" : " Tel");
    std::size_t inizio = start;
    for (int k = 0; k < 30 && inizio > 0; ++k) inizio = text::previous_character_start(testo, inizio);
    const std::string finestra = text::to_lower(std::string_view(testo).substr(inizio, start - inizio));
    const bool atteso = candidato.front() == '+' || std::any_of(PAROLE_TELEFONO.begin(), PAROLE_TELEFONO.end(), [&](std::string_view p) {
                          return finestra.find(p) != std::string::npos;
                        });
    ASSERT_EQ(sembra_un_telefono(testo, start, candidato), atteso) << testo;
    (atteso ? credute : no) += 1;
  }
  EXPECT_GT(credute, 5'000u);
  EXPECT_GT(no, 5'000u);
}

std::string ripeti(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Casi, SembraUnTelefono,
    ::testing::Values(
        CasoTelefono{"", "+39 333 1234567", true},  // a plus sign needs no word
        CasoTelefono{"Mario ", "+39 333 1234567", true},
        CasoTelefono{"", "333 1234567", false},     // the window is empty
        CasoTelefono{"Mario ", "333 1234567", false},
        CasoTelefono{"Tel. ", "06 1234567", true},
        CasoTelefono{"TELEFONO: ", "06 1234567", true},
        CasoTelefono{"Cell: ", "333-1234567", true},
        CasoTelefono{"numero ", "0612345678", false},  // "numero" alone is no phone word
        CasoTelefono{"Numero Verde ", "800123456", true},
        CasoTelefono{"si prega di rispondere al ", "0612345678", true},
        CasoTelefono{"Segreteria ", "0612345678", true},
        CasoTelefono{"Recapito ", "0612345678", true},
        CasoTelefono{"mobile ", "3331234567", true},
        CasoTelefono{"fax ", "0612345678", true},
        CasoTelefono{"PHONE ", "0612345678", true},
        CasoTelefono{"contattare ", "0612345678", true},
        CasoTelefono{"centralino ", "0612345678", true},
        // The window is 30 characters: "tel" as its first three, then 27
        // characters, is in; one character more pushes the "t" out.
        CasoTelefono{"tel" + std::string(27, 'x'), "0612345678", true},
        CasoTelefono{"tel" + std::string(28, 'x'), "0612345678", false},
        // Counted in characters: 27 two-byte letters are 54 bytes.
        CasoTelefono{"tel" + ripeti("\xC3\xA8", 27), "0612345678", true},
        CasoTelefono{"tel" + ripeti("\xC3\xA8", 28), "0612345678", false},
        // Full lower-casing: "İ" becomes "i" and a combining dot, so "CHİAMA"
        // does not read as "chiama".
        CasoTelefono{"CH\xC4\xB0" "AMA ", "0612345678", false},
        CasoTelefono{"CHIAMA ", "0612345678", true},
        // The word after the candidate does not count.
        CasoTelefono{"", "0612345678 tel", false}));

// ---------------------------------------------------------------------------
// sembra_un_cap

struct CasoCap {
  std::string prima;
  std::string codice;
  std::string dopo;
  bool atteso;
};

void PrintTo(const CasoCap& c, std::ostream* os) { *os << '"' << c.prima + c.codice + c.dopo << '"'; }

class SembraUnCap : public ::testing::TestWithParam<CasoCap> {};

TEST_P(SembraUnCap, Tabella) {
  const auto& c = GetParam();
  const std::string testo = c.prima + c.codice + c.dopo;
  const std::size_t start = c.prima.size();
  const std::size_t end = start + c.codice.size();
  EXPECT_EQ(sembra_un_cap(testo, start, end), c.atteso);
  ContestoCap veloce(testo);
  EXPECT_EQ(veloce.sembra_un_cap(start, end), c.atteso);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, SembraUnCap,
    ::testing::Values(
        // Announced by "cap" or "c.a.p" among the 12 characters before.
        CasoCap{"CAP ", "00100", "", true},
        CasoCap{"c.a.p.: ", "20121", " roma", true},
        CasoCap{"C.A.P ", "20121", "", true},
        CasoCap{"cap" + std::string(9, ' '), "00100", "", true},
        CasoCap{"cap" + std::string(10, ' '), "00100", " roma", false},
        // An address line and a capitalised word after the code.
        CasoCap{"Via Roma 1, ", "00100", " Roma", true},
        CasoCap{"Via Roma 1, ", "00100", " roma", false},
        CasoCap{"Via Roma 1 - ", "00100", " - Roma", true},
        CasoCap{"Via Roma 1, ", "00100", ",\t-  Roma", true},
        CasoCap{"Via Roma 1, ", "00100", "\nRoma", true},          // any white space
        CasoCap{"Via Roma 1, ", "00100", " \xE3\x80\x80" "Roma", true},  // U+3000
        CasoCap{"Via Roma 1, ", "00100", " \n, Roma", false},      // a comma after white space
        CasoCap{"Via Roma 1, ", "00100", "", false},               // no word after
        CasoCap{"Via Roma 1, ", "00100", "   ", false},
        CasoCap{"viale X ", "20121", " (MI)", false},
        CasoCap{"Via Roma 1, ", "00100", " \xC3\x88rba", true},     // "È", upper case
        CasoCap{"Via Roma 1, ", "00100", " \xC7\x85ubrovnik", false},  // "ǅ" is title case
        // The address word must be on the code's line.
        CasoCap{"Piazza Duomo 1\n", "20121", " Milano", false},
        CasoCap{"Piazza Duomo 1\r", "20121", " Milano", true},     // a carriage return is no line end
        CasoCap{"Piazza Duomo 1\xE2\x80\xA8", "20121", " Milano", true},  // nor is U+2028
        CasoCap{"", "20121", " Milano, piazza Duomo 1\nvia", true},  // later on the line counts
        CasoCap{"", "20121", " Milano\nvia Roma", false},
        CasoCap{"Via\n", "20121", " Milano", false},                 // "via " needs its blank
        CasoCap{"Via Roma 1\n", "20121", "\nMilano", false},          // a line of the code alone
        CasoCap{"Via Roma 1\n", "20121", " -\nMilano", false},
        CasoCap{"LOCALIT\xC3\x80 Boschetto ", "20121", " Milano", true},  // "località"
        CasoCap{"Localita Boschetto ", "20121", " Milano", true},
        CasoCap{"residente a Milano, ", "20121", " Milano", true},
        CasoCap{"Sede in Milano ", "20121", " Milano", true},
        CasoCap{"fraz.Boschetto ", "20121", " Milano", true},
        CasoCap{"Domicilio: ", "20121", " Milano", true},
        CasoCap{"Indirizzo ", "20121", " Milano", true},
        CasoCap{"Corso Italia 3 ", "20121", " Milano", true},
        CasoCap{"strada statale 1 ", "20121", " Milano", true},
        CasoCap{"Contrada Pozzo ", "20121", " Milano", true},
        CasoCap{"Largo Augusto ", "20121", " Milano", true},
        CasoCap{"vicolo stretto ", "20121", " Milano", true},
        CasoCap{"borgo Nuovo ", "20121", " Milano", true},
        CasoCap{"piazzale Loreto ", "20121", " Milano", true},
        CasoCap{"Ordine n. ", "20121", " Milano", false},
        CasoCap{"Ca.p ", "20121", " Milano", false}));

// ---------------------------------------------------------------------------
// The line-caching form agrees with the literal test.

// Pieces of address lines: words that matter, separators and line ends.
const std::vector<std::string> PEZZI = {
    "via ",  "Via ",    "VIA",      "piazza ", "cap ", "c.a.p",    "CAP", "\n",
    "\r",    " ",       ",",        "-",       "\t",   "Roma",     "roma", "00100",
    "12345", "\xC3\xA8", "\xC3\x88", "\xE2\x80\xA8", "\xE3\x80\x80", "1", "(", "LOCALIT\xC3\x80 "};

std::string testo_casuale(std::mt19937_64& rng, std::size_t pezzi_massimi) {
  std::string s;
  const std::size_t n = rng() % (pezzi_massimi + 1);
  for (std::size_t k = 0; k < n; ++k) s += PEZZI[rng() % PEZZI.size()];
  return s;
}

// Every position where a five-digit piece starts.
std::vector<std::size_t> inizi_di_codice(const std::string& s) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i + 5 <= s.size(); ++i) {
    if (std::all_of(s.begin() + i, s.begin() + i + 5, [](char c) { return c >= '0' && c <= '9'; }))
      out.push_back(i);
  }
  return out;
}

TEST(ContestoCap, UgualeAlTestLetteraleInOrdine) {
  std::mt19937_64 rng(12345);
  std::size_t credute = 0, respinte = 0;
  for (int i = 0; i < 100'000; ++i) {
    const std::string s = testo_casuale(rng, 14);
    ContestoCap veloce(s);
    for (std::size_t start : inizi_di_codice(s)) {
      const bool atteso = sembra_un_cap(s, start, start + 5);
      ASSERT_EQ(veloce.sembra_un_cap(start, start + 5), atteso) << "\"" << s << "\" @" << start;
      (atteso ? credute : respinte)++;
    }
  }
  EXPECT_GT(credute, 1'000u);
  EXPECT_GT(respinte, 1'000u);
}

TEST(ContestoCap, UgualeAlTestLetteraleInOgniOrdine) {
  std::mt19937_64 rng(54321);
  for (int i = 0; i < 20'000; ++i) {
    const std::string s = testo_casuale(rng, 14);
    // Candidates in a shuffled order, every one asked twice.
    std::vector<std::size_t> inizi = inizi_di_codice(s);
    const std::size_t n = inizi.size();
    for (std::size_t k = 0; k < n; ++k) inizi.push_back(inizi[k]);
    std::shuffle(inizi.begin(), inizi.end(), rng);
    ContestoCap veloce(s);
    for (std::size_t start : inizi) {
      ASSERT_EQ(veloce.sembra_un_cap(start, start + 5), sembra_un_cap(s, start, start + 5))
          << "\"" << s << "\" @" << start;
    }
  }
}

}  // namespace
}  // namespace karvelon::detection::contesto
