// Small text tests the full profile's rules share: ASCII classes, and words
// looked for as whole words in a bounded window before a candidate.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace karvelon::detection::completo {

// The literal forms of the byte classes below (the reference a test holds
// the tables to, byte by byte).
namespace forma_letterale {
constexpr bool cifra(char c) { return c >= '0' && c <= '9'; }
constexpr bool lettera(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool alfanumerico(char c) { return cifra(c) || lettera(c); }
constexpr char minuscola(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
constexpr char maiuscola(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The digit a character stands for as text recognition reads it: itself, or
// the digit a look-alike letter was misread from (O 0, I l 1, S 5, B 8);
// -1 for any other character.
constexpr int cifra_letta(char c) {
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
constexpr bool separatore(char c) { return c == ' ' || c == '\t' || c == '.' || c == '-' || c == '\r' || c == '\n'; }

// A byte of a word: an ASCII letter or digit, or a byte of a character
// outside ASCII (accented letters).
constexpr bool byte_di_parola(char c) { return alfanumerico(c) || static_cast<unsigned char>(c) >= 0x80; }
}  // namespace forma_letterale

// The same classes from one table look-up each (these tests run on nearly
// every byte the readers look at).
struct ClasseByte {
  enum : unsigned char { CIFRA = 1, LETTERA = 2, SEPARATORE = 4, DI_PAROLA = 8 };
  unsigned char classi = 0;
  signed char letta = -1;  // cifra_letta
  char minuscola = 0;
  char maiuscola = 0;
};

inline constexpr std::array<ClasseByte, 256> CLASSI_BYTE = [] {
  std::array<ClasseByte, 256> a{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    ClasseByte& k = a[static_cast<std::size_t>(b)];
    k.classi = static_cast<unsigned char>((forma_letterale::cifra(c) ? ClasseByte::CIFRA : 0) |
                                          (forma_letterale::lettera(c) ? ClasseByte::LETTERA : 0) |
                                          (forma_letterale::separatore(c) ? ClasseByte::SEPARATORE : 0) |
                                          (forma_letterale::byte_di_parola(c) ? ClasseByte::DI_PAROLA : 0));
    k.letta = static_cast<signed char>(forma_letterale::cifra_letta(c));
    k.minuscola = forma_letterale::minuscola(c);
    k.maiuscola = forma_letterale::maiuscola(c);
  }
  return a;
}();

inline const ClasseByte& classe_byte(char c) { return CLASSI_BYTE[static_cast<unsigned char>(c)]; }

inline bool cifra(char c) { return static_cast<unsigned char>(c - '0') < 10; }
inline bool lettera(char c) { return (classe_byte(c).classi & ClasseByte::LETTERA) != 0; }
inline bool alfanumerico(char c) { return (classe_byte(c).classi & (ClasseByte::CIFRA | ClasseByte::LETTERA)) != 0; }
inline char minuscola(char c) { return classe_byte(c).minuscola; }
inline char maiuscola(char c) { return classe_byte(c).maiuscola; }
inline int cifra_letta(char c) { return classe_byte(c).letta; }
inline bool separatore(char c) { return (classe_byte(c).classi & ClasseByte::SEPARATORE) != 0; }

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
inline bool byte_di_parola(char c) { return (classe_byte(c).classi & ClasseByte::DI_PAROLA) != 0; }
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
