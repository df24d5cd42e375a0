// The reader of words broken by text recognition is a hand-written scanner:
// checked here against its literal form, a regular expression, at every
// position of random texts made of the bytes that matter to it.
#include "lettura_ocr.hpp"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

namespace karvelon::names {
namespace {

struct Letta {
  bool trovata = false;
  std::size_t fine = 0;
  std::string chiave;  // each "1" as "l"
  bool operator==(const Letta&) const = default;
};

void PrintTo(const Letta& l, std::ostream* os) {
  *os << (l.trovata ? "fine " + std::to_string(l.fine) + " \"" + l.chiave + "\"" : std::string("nessuna"));
}

bool alfanumerico(char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9'); }

// The literal form: the pattern taken as long as it goes, then the conditions on what it holds.
Letta letterale(const std::string& t, std::size_t inizio) {
  static const std::regex forma("[A-Z0158][a-z0158]*(\\.[a-z][a-z0158]*){0,3}");
  std::smatch m;
  if (inizio > 0 && alfanumerico(t[inizio - 1])) return {};
  const std::string resto = t.substr(inizio);
  if (!std::regex_search(resto, m, forma, std::regex_constants::match_continuous)) return {};
  const std::string parola = m.str();
  const std::size_t fine = inizio + parola.size();
  if (fine < t.size()) {
    const char b = t[fine];
    if (alfanumerico(b) || b == '\'' || b == '-' || static_cast<unsigned char>(b) >= 0x80) return {};
    // A fourth glued piece.
    if (b == '.' && fine + 1 < t.size() && t[fine + 1] >= 'a' && t[fine + 1] <= 'z') return {};
  }
  std::string chiave;
  std::size_t cifre = 0, uni = 0, punti = 0;
  for (char b : parola) {
    switch (b) {
      case '.': ++punti; continue;
      case '0': ++cifre; chiave += 'o'; continue;
      case '1': ++cifre; ++uni; chiave += 'l'; continue;
      case '5': ++cifre; chiave += 's'; continue;
      case '8': ++cifre; chiave += 'b'; continue;
      default: chiave += static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
    }
  }
  if (cifre > 2 || uni > 2 || (punti == 0 && cifre == 0) || chiave.size() < 4 || chiave.size() > MAX_CHIAVE) return {};
  return {true, fine, chiave};
}

Letta veloce(const std::string& t, std::size_t inizio) {
  ParolaLettaMale w;
  if (!leggi_parola_letta_male(t, inizio, w)) return {};
  std::string chiave(w.chiave, w.lunghezza);
  for (std::size_t k = 0; k < w.uni; ++k) {
    if (chiave[w.uno[k]] != 'l') return {true, 0, "a \"1\" not written as l"};
  }
  return {true, w.fine, chiave};
}

TEST(LetturaOcr, UgualeAllaFormaLetteraleInOgniPunto) {
  std::mt19937 g(20261213);
  // Pieces of words, full stops and the digits that look like letters, so that long glued words,
  // a fourth piece and a third digit all come up.
  const std::string pezzi[] = {"A", "V", "Ma", "ri", "o", "a", "l", "en", ".", ".a", ".ri", ".n", "1", "0",
                               "5", "8", "2", " ", "'", "-", ",", "x", "Z", "\xC3\xA0"};
  for (int prova = 0; prova < 50000; ++prova) {
    std::string t;
    const std::size_t n = 1 + g() % 16;
    for (std::size_t k = 0; k < n; ++k) t += pezzi[g() % std::size(pezzi)];
    for (std::size_t i = 0; i < t.size(); ++i) {
      ASSERT_EQ(veloce(t, i), letterale(t, i)) << "\"" << t << "\" at " << i;
    }
  }
}

TEST(LetturaOcr, Forme) {
  struct Caso {
    std::string testo;
    std::string chiave;  // empty: not read
  };
  const Caso casi[] = {
      {"Vale.ntina Ricci", "valentina"}, {"V.alentina", "valentina"}, {"Sere.n.a", "serena"},
      {"Gal1i", "galli"},                {"8arbieri,", "barbieri"},   {"5imone", "simone"},
      {"1rene", "lrene"},                {"Pa.o1a.", "paola"},       {"Valentina", ""},
      {"S.p.A.", ""},                    {"D.Lgs", ""},               {"A4", ""},
      {"Gal1i2", ""},                    {"A.b.c.d.e", ""},           {"Ma.rio's", ""},
      {"Ma.Rio", ""},                    {"Mar.io-Rossi", ""},        {"1111", ""},
  };
  for (const Caso& c : casi) {
    const Letta l = veloce(c.testo, 0);
    EXPECT_EQ(l.trovata ? l.chiave : "", c.chiave) << c.testo;
  }
}

}  // namespace
}  // namespace karvelon::names
