// Small text tests the full profile's rules share: ASCII classes, and words
// looked for as whole words in a bounded window before a candidate.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace karvelon::detection::completo {

inline bool cifra(char c) { return c >= '0' && c <= '9'; }
inline bool lettera(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool alfanumerico(char c) { return cifra(c) || lettera(c); }
inline char minuscola(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
inline char maiuscola(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The digit a character stands for as text recognition reads it: itself, or
// the digit a look-alike letter was misread from (O 0, I l 1, S 5, B 8);
// -1 for any other character.
inline int cifra_letta(char c) {
  switch (c) {
    case 'O': return 0;
    case 'I': case 'l': return 1;
    case 'S': return 5;
    case 'B': return 8;
    default: return cifra(c) ? c - '0' : -1;
  }
}

// A byte that may stand between the characters of a code as printed or
// read: blank, tab, full stop, hyphen, line end.
inline bool separatore(char c) { return c == ' ' || c == '\t' || c == '.' || c == '-' || c == '\r' || c == '\n'; }

// Past the separators at `j` (at most three, and at most one line feed in
// the whole code, counted in `a_capo`) to the letter or digit after them:
// its offset, or 0 when none follows (a code never starts at 0 and goes on
// there).
inline std::size_t oltre_i_separatori(std::string_view t, std::size_t j, int& a_capo) {
  std::size_t k = j;
  while (k < t.size() && k - j < 3 && separatore(t[k])) {
    if (t[k] == '\n') ++a_capo;
    ++k;
  }
  if (k == j || a_capo > 1 || k >= t.size() || !alfanumerico(t[k])) return 0;
  return k;
}

// Whether byte `i` of `t` belongs to a word: an ASCII letter or digit, or a
// byte of a character outside ASCII (accented letters).
inline bool byte_di_parola(char c) { return alfanumerico(c) || static_cast<unsigned char>(c) >= 0x80; }
inline bool di_parola(std::string_view t, std::size_t i) { return byte_di_parola(t[i]); }

// The start of the window of at most `massimo` bytes that ends at `fine`,
// moved forward to a character boundary.
std::size_t inizio_finestra(std::string_view t, std::size_t fine, std::size_t massimo);

// Whether one of `parole` (lower-case ASCII) occurs in t[inizio, fine),
// compared without regard to ASCII case, as a whole word: no word byte just
// before it, and none just after it when the word ends in a letter or digit.
bool parola_intera(std::string_view t, std::size_t inizio, std::size_t fine,
                   std::span<const std::string_view> parole);

// The last word (run of word bytes) that ends at or before `fine`, lower-
// cased, with a full stop that follows it kept ("n." "tel."); empty when
// none lies in the `massimo` bytes before `fine`.
std::string ultima_parola(std::string_view t, std::size_t fine, std::size_t massimo);

}  // namespace karvelon::detection::completo
