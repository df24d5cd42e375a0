// A rule of the full profile written as one pattern (its literal form), and
// the same pattern tried only where a quick look at the text says a match may
// begin. The quick look must name a superset of the places where the literal
// pattern can start a match; then both searches give the same matches, which
// the rules' tests check on random texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "completo/parole.hpp"
#include "karvelon/text/regex.hpp"
#include "karvelon/text/utf8.hpp"
#include "karvelon/text/word_runs.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvelon::detection::completo {

inline constexpr std::size_t NESSUNO = static_cast<std::size_t>(-1);

// A finding of a category rule before it is built: its span and whether it
// is validated (built only if it survives the resolution).
struct Riscontro {
  text::Match span;
  bool validato = false;
  friend bool operator==(const Riscontro&, const Riscontro&) = default;
};

class ModelloAncorato {
 public:
  // `pattern` in PCRE2 syntax; a pattern that does not compile ends the
  // process (the rules' patterns are fixed).
  explicit ModelloAncorato(const std::string& pattern);

  // The literal form, searched over the whole text (compiled the first time
  // it is asked for: the scans use only the anchored form).
  const text::Regex& letterale() const;

  // Successive non-overlapping matches, left to right, trying the pattern
  // only at the places `prossimo(pos)` names: the first place at or after
  // byte `pos` where a match may begin (an ASCII byte), or NESSUNO. A match
  // may report a later start than its place (\K); the next place asked for
  // is at or after its end.
  std::vector<text::Match> cerca(text::ValidUtf8 testo, const std::vector<std::size_t>& posti) const {
    std::size_t i = 0;
    return cerca(testo, [&](std::size_t pos) {
      while (i < posti.size() && posti[i] < pos) ++i;
      return i < posti.size() ? posti[i] : NESSUNO;
    });
  }

  template <class Prossimo>
  std::vector<text::Match> cerca(text::ValidUtf8 testo, Prossimo&& prossimo) const {
    std::vector<text::Match> out;
    text::RepeatedSearch ricerca(ancorato_);
    std::size_t pos = 0;
    for (std::size_t p = prossimo(pos); p != NESSUNO; p = prossimo(pos)) {
      if (auto m = ricerca.find(testo, p)) {
        out.push_back(*m);
        pos = m->end > p ? m->end : p + 1;
      } else {
        pos = p + 1;
      }
    }
    return out;
  }

 private:
  std::string pattern_;
  mutable std::once_flag compilato_;
  mutable std::optional<text::Regex> letterale_;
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

// The first ASCII digit (or, when asked, "s" or "S" too) at or after a
// place, for places asked in nondecreasing order: each byte is looked at
// once over all the calls, sixteen at a time.
class CifraVicina {
 public:
  explicit CifraVicina(std::string_view t, bool anche_s = false) : t_(t), anche_s_(anche_s) {}
  // Whether such a byte lies in bytes [p, p + portata].
  bool entro(std::size_t p, std::size_t portata) {
    if (q_ < p) q_ = p;
    q_ = prossimo(q_);
    return q_ < t_.size() && q_ - p <= portata;
  }

  // The byte it looks for.
  bool cercato(char c) const { return cifra_ascii(c) || (anche_s_ && (c == 's' || c == 'S')); }

 private:
  // The first byte looked for at or after q, or the end of the text.
  std::size_t prossimo(std::size_t q) const {
    const std::size_t n = t_.size();
    if (q >= n || cercato(t_[q])) return q;
#if defined(__SSE2__)
    const __m128i sotto = _mm_set1_epi8('0' - 1);
    const __m128i sopra = _mm_set1_epi8('9' + 1);
    const __m128i minuscola = _mm_set1_epi8(0x20);
    const __m128i esse = _mm_set1_epi8(anche_s_ ? 's' : 0);  // never a byte with 0x20 set: no match
    for (; q + 16 <= n; q += 16) {
      const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t_.data() + q));
      // Signed comparisons: bytes from 0x80 up are negative, so never digits.
      __m128i trovato = _mm_and_si128(_mm_cmpgt_epi8(x, sotto), _mm_cmpgt_epi8(sopra, x));
      trovato = _mm_or_si128(trovato, _mm_cmpeq_epi8(_mm_or_si128(x, minuscola), esse));
      if (const int m = _mm_movemask_epi8(trovato); m != 0) return q + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
    }
#endif
    while (q < n && !cercato(t_[q])) ++q;
    return q;
  }

  std::string_view t_;
  bool anche_s_;
  std::size_t q_ = 0;  // no byte looked for lies before it (from the first place asked)
};

// The same for one byte: whether it lies in bytes [p, p + portata], for
// places asked in nondecreasing order, each byte looked at once over all the
// calls.
class ByteVicino {
 public:
  ByteVicino(std::string_view t, char c) : t_(t), c_(c), q_(da(0)) {}
  bool entro(std::size_t p, std::size_t portata) {
    if (q_ < p) q_ = da(p);
    return q_ < t_.size() && q_ - p <= portata;
  }

 private:
  // The first byte c at or after p, or the end of the text.
  std::size_t da(std::size_t p) const {
    const void* trovato = p < t_.size() ? std::memchr(t_.data() + p, c_, t_.size() - p) : nullptr;
    return trovato == nullptr ? t_.size() : static_cast<std::size_t>(static_cast<const char*>(trovato) - t_.data());
  }

  std::string_view t_;
  char c_;
  std::size_t q_;  // the first byte c at or after the last place asked
};

// Successive non-overlapping matches, left to right, of a matcher tried at
// the places given (increasing): `prova(p)` is the match that begins at p,
// if any; the next place tried is at or after its end.
template <class Prova>
std::vector<text::Match> cerca_con(const std::vector<std::size_t>& posti, Prova&& prova) {
  std::vector<text::Match> out;
  std::size_t pos = 0;
  for (const std::size_t p : posti) {
    if (p < pos) continue;
    if (const std::optional<text::Match> m = prova(p)) {
      out.push_back(*m);
      pos = m->end;
    }
  }
  return out;
}

// Whether the character that ends at byte `p` / begins at byte `p` is a
// word character (the class \b looks at); false at the ends of the text.
// An ASCII byte is answered here; a character outside ASCII is decoded.
bool parola_prima_di_non_ascii(std::string_view t, std::size_t p);
bool parola_da_non_ascii(std::string_view t, std::size_t p);
inline bool parola_prima_di(std::string_view t, std::size_t p) {
  if (p == 0) return false;
  if (static_cast<unsigned char>(t[p - 1]) < 0x80) return parola_ascii(t[p - 1]);
  return parola_prima_di_non_ascii(t, p);
}
inline bool parola_da(std::string_view t, std::size_t p) {
  if (p >= t.size()) return false;
  if (static_cast<unsigned char>(t[p]) < 0x80) return parola_ascii(t[p]);
  return parola_da_non_ascii(t, p);
}

// The starts of the text's words (maximal runs of the characters \b looks
// at) where `forse(t, p)` holds, in increasing order. A pattern that begins
// with a word character after NOT_WORD_BEFORE can only match at such a start.
template <class Forse>
std::vector<std::size_t> inizi_di_parola(text::ValidUtf8 testo, Forse&& forse) {
  std::vector<std::size_t> out;
  const std::string_view t = testo.bytes();
  text::for_each_word_run(testo, 1, [&](text::WordRun r) {
    if (forse(t, r.start)) out.push_back(r.start);
  });
  return out;
}

// Whether `t` at byte `p` begins with `parola` (lower-case ASCII) in any
// letter case.
inline bool comincia_con(std::string_view t, std::size_t p, std::string_view parola) {
  if (t.size() - p < parola.size()) return false;
  for (std::size_t k = 0; k < parola.size(); ++k)
    if (minuscola(t[p + k]) != parola[k]) return false;
  return true;
}

}  // namespace karvelon::detection::completo

namespace karvelon::detection::completo {

// Whether `p` holds an ASCII capital letter with an ASCII digit among the
// twelve bytes after it.
inline bool maiuscola_e_cifra(std::string_view t, std::size_t p) {
  if (t[p] < 'A' || t[p] > 'Z') return false;
  for (std::size_t k = p + 1; k < t.size() && k <= p + 12; ++k)
    if (cifra_ascii(t[k])) return true;
  return false;
}

// Reads one character of class `classe` at `k`, after an optional separator
// (one of `separatori`, never of the class): moves `k` past them. Where a
// pattern is a chain of such steps, every choice is decided by the next two
// bytes, so one step of the chain is one call.
// Whether `c` is one of the few bytes of `insieme` (a loop, not a library
// search: the sets are a handful of bytes).
inline bool uno_di(std::string_view insieme, char c) {
  for (const char x : insieme)
    if (x == c) return true;
  return false;
}

template <class Classe>
bool passo(std::string_view t, std::size_t& k, std::string_view separatori, Classe&& classe) {
  if (k + 1 < t.size() && uno_di(separatori, t[k]) && classe(t[k + 1])) {
    k += 2;
    return true;
  }
  if (k < t.size() && classe(t[k])) {
    k += 1;
    return true;
  }
  return false;
}

// The shape plates and identity cards share, read by hand at `p` (see
// `passo`): two capitals that `ammessa` accepts, `cifre` digits as read
// (cifra_letta; one at least an ASCII digit), two more capitals; one blank
// or full stop may stand between any two of them, a hyphen too on both sides
// of the digits when `trattino`.
template <class Ammessa>
std::optional<text::Match> lettere_cifre_lettere(std::string_view t, std::size_t p, Ammessa&& ammessa, int cifre,
                                                 bool trattino) {
  auto letta = [](char c) { return cifra_letta(c) >= 0; };
  const std::string_view bordo = trattino ? " .-" : " .";
  if (parola_prima_di(t, p) || !ammessa(t[p])) return std::nullopt;
  std::size_t k = p + 1;
  if (!passo(t, k, " .", ammessa)) return std::nullopt;
  bool vera = false;
  for (int i = 0; i < cifre; ++i) {
    if (!passo(t, k, i == 0 ? bordo : " .", letta)) return std::nullopt;
    vera = vera || cifra_ascii(t[k - 1]);
  }
  if (!vera || !passo(t, k, bordo, ammessa) || !passo(t, k, " .", ammessa) || parola_da(t, k)) return std::nullopt;
  return text::Match{p, k};
}

// The pattern class of the digits as text recognition may read them
// (cifra_letta).
inline constexpr std::string_view CIFRA_LETTA = "[0-9OIlSB]";

}  // namespace karvelon::detection::completo
