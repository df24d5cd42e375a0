/*
 * Checks that a capital or look-alike digit begins a word here, then gathers one or more pieces
 * joined by full stops into `out.chiave`, lowercased, with look-alike digits turned into letters
 * and each "1" position noted. The word is kept only if it ends cleanly and was actually broken.
 */
#include "lettura_ocr.hpp"

namespace karvelon::names {

namespace {

bool minuscola(char b) { return b >= 'a' && b <= 'z'; }
bool maiuscola(char b) { return b >= 'A' && b <= 'Z'; }
bool cifra(char b) { return b >= '0' && b <= '9'; }
bool sosia(char b) { return b == '0' || b == '1' || b == '5' || b == '8'; }

// The letter a look-alike digit stands for ("1" is written "l" here).
char lettera_di(char b) {
  switch (b) {
    case '0': return 'o';
    case '1': return 'l';
    case '5': return 's';
    // Reached only for '8', since callers test `sosia` first.
    default: return 'b';
  }
}

}  // namespace

bool leggi_parola_letta_male(std::string_view t, std::size_t inizio, ParolaLettaMale& out) {
  const std::size_t n = t.size();
  if (inizio >= n) return false;
  if (inizio > 0 && (minuscola(t[inizio - 1]) || maiuscola(t[inizio - 1]) || cifra(t[inizio - 1]))) return false;
  if (!maiuscola(t[inizio]) && !sosia(t[inizio])) return false;
  std::size_t k = inizio;
  std::size_t lunghezza = 0, cifre = 0, punti = 0;
  // One piece: its first byte is already checked; then lowercase letters and look-alikes.
  auto pezzo = [&]() -> bool {
    do {
      const char b = t[k];
      // Checked before each write, so `chiave` never overflows.
      if (lunghezza >= MAX_CHIAVE) return false;
      if (sosia(b)) {
        if (b == '1') {
          // At most two "1"s, so a caller tries at most four l/i spellings.
          if (out.uni >= 2) return false;
          out.uno[out.uni++] = static_cast<std::uint8_t>(lunghezza);
        }
        ++cifre;
        out.chiave[lunghezza++] = lettera_di(b);
      } else {
        out.chiave[lunghezza++] = static_cast<char>(b | 0x20);
      }
      ++k;
    } while (k < n && (minuscola(t[k]) || sosia(t[k])));
    // `cifre` counts over all pieces, so the limit holds for the whole word.
    return cifre <= 2;
  };
  // Reset because `out` may be reused between calls.
  out.uni = 0;
  if (!pezzo()) return false;
  // Only a stop before a lowercase letter joins pieces: "Sere.n.a" gives "serena" with `punti` =
  // 2.
  while (k + 1 < n && t[k] == '.' && minuscola(t[k + 1])) {
    if (++punti > 3) return false;
    ++k;
    if (!pezzo()) return false;
  }
  // The word ends here.
  if (k < n) {
    const char b = t[k];
    if (minuscola(b) || maiuscola(b) || cifra(b) || b == '\'' || b == '-' || static_cast<unsigned char>(b) >= 0x80) {
      return false;
    }
  }
  if (punti == 0 && cifre == 0) return false;
  if (lunghezza < 4) return false;
  out.fine = static_cast<std::uint32_t>(k);
  out.lunghezza = static_cast<std::uint8_t>(lunghezza);
  return true;
}

}  // namespace karvelon::names
