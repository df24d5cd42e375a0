// A rule of the full profile written as one pattern (its literal form), and
// the same pattern tried only where a quick look at the text says a match may
// begin. The quick look must name a superset of the places where the literal
// pattern can start a match; then both searches give the same matches, which
// the rules' tests check on random texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

inline constexpr std::size_t NESSUNO = static_cast<std::size_t>(-1);

class ModelloAncorato {
 public:
  // `pattern` in PCRE2 syntax; a pattern that does not compile ends the
  // process (the rules' patterns are fixed).
  explicit ModelloAncorato(const std::string& pattern);

  // The literal form, searched over the whole text.
  const text::Regex& letterale() const { return letterale_; }

  // Successive non-overlapping matches, left to right, trying the pattern
  // only at the places `prossimo(pos)` names: the first place at or after
  // byte `pos` where a match may begin (an ASCII byte), or NESSUNO. A match
  // may report a later start than its place (\K); the next place asked for
  // is at or after its end.
  template <class Prossimo>
  std::vector<text::Match> cerca(text::ValidUtf8 testo, Prossimo&& prossimo) const {
    std::vector<text::Match> out;
    std::size_t pos = 0;
    for (std::size_t p = prossimo(pos); p != NESSUNO; p = prossimo(pos)) {
      if (auto m = ancorato_.find(testo, p)) {
        out.push_back(*m);
        pos = m->end > p ? m->end : p + 1;
      } else {
        pos = p + 1;
      }
    }
    return out;
  }

 private:
  text::Regex letterale_;
  text::Regex ancorato_;  // the same pattern behind \G
};

// "[vV][iI][aA]": an ASCII word spelled in any letter case, without the
// caseless flag (which in Unicode mode also lets "ſ" stand for "s" and the
// Kelvin sign for "k").
std::string ogni_maiuscola(std::string_view parola);

// Bytes of ASCII.
inline bool lettera_ascii(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool cifra_ascii(char c) { return c >= '0' && c <= '9'; }
inline bool parola_ascii(char c) { return lettera_ascii(c) || cifra_ascii(c) || c == '_'; }
inline char minuscola(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether byte `p` may begin a word: first byte, or the byte before is not
// an ASCII word character (a byte outside ASCII may belong to a character
// that is no word character, so it does not rule the place out).
inline bool inizio_possibile(std::string_view t, std::size_t p) { return p == 0 || !parola_ascii(t[p - 1]); }

// Lower-case ASCII words looked for at the start of words.
struct Radici {
  std::vector<std::string> parole;  // sorted, without repeats
  bool iniziale[256] = {};          // the first letters of the words, both cases
  std::uint32_t lunghezze = 0;      // bit k: a word is k bytes long (k < 32)
};

// The next place at or after `pos` where a maximal run of ASCII letters
// begins that may begin a word and, in lower case, is one of `radici`, and
// where `anche(p)` holds.
std::size_t prossima_radice(std::string_view t, std::size_t pos, const Radici& radici);
template <class Anche>
std::size_t prossima_radice(std::string_view t, std::size_t pos, const Radici& radici, Anche&& anche) {
  for (std::size_t p = prossima_radice(t, pos, radici); p != NESSUNO; p = prossima_radice(t, p + 1, radici))
    if (anche(p)) return p;
  return NESSUNO;
}

// Whether `t` at byte `p` begins with `parola` (lower-case ASCII) in any
// letter case.
inline bool comincia_con(std::string_view t, std::size_t p, std::string_view parola) {
  if (t.size() - p < parola.size()) return false;
  for (std::size_t k = 0; k < parola.size(); ++k)
    if (minuscola(t[p + k]) != parola[k]) return false;
  return true;
}

// The ASCII letters at the start of each word, in lower case, sorted and
// without repeats: where `prossima_radice` looks for words that begin with
// one of `parole` ("v.le" gives "v", "località" gives "localit").
Radici radici_di(const std::vector<std::string_view>& parole);

}  // namespace karvelon::detection::completo

namespace karvelon::detection::completo {

// The next place at or after `pos` that may begin a word, holds two ASCII
// capital letters and has an ASCII digit among the six bytes after them.
inline std::size_t prossime_due_maiuscole(std::string_view t, std::size_t pos) {
  auto maiuscola = [](char c) { return c >= 'A' && c <= 'Z'; };
  for (std::size_t i = pos; i + 2 < t.size(); ++i) {
    if (!maiuscola(t[i]) || !maiuscola(t[i + 1]) || !inizio_possibile(t, i)) continue;
    for (std::size_t k = i + 2; k < t.size() && k < i + 8; ++k)
      if (cifra_ascii(t[k])) return i;
  }
  return NESSUNO;
}

// Digits as text recognition may read them: O for 0, I and l for 1, S for 5,
// B for 8; -1 for any other byte.
inline int cifra_letta(char c) {
  switch (c) {
    case 'O': return 0;
    case 'I': case 'l': return 1;
    case 'S': return 5;
    case 'B': return 8;
    default: return c >= '0' && c <= '9' ? c - '0' : -1;
  }
}

// The pattern class of those characters.
inline constexpr std::string_view CIFRA_LETTA = "[0-9OIlSB]";

}  // namespace karvelon::detection::completo
