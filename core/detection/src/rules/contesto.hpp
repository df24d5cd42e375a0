// Context tests for the rules whose candidates are plain runs of digits (phone
// numbers, postal codes): the words around a candidate decide whether it is
// believed. Namespace karvelon::detection::contesto.
//
// Offsets are bytes on character boundaries; windows are counted in
// characters (Unicode scalar values). Keywords are lower case and looked for
// as plain substrings of a fully lower-cased text.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvelon::detection::contesto {

// Words that announce a telephone number.
inline constexpr std::array<std::string_view, 19> PAROLE_TELEFONO = {
    "tel",        "telefono",  "telefonico", "telefonica", "cell",
    "cellulare",  "mobile",    "fax",        "recapito",   "numero verde",
    "contatto",   "contattare", "phone",     "chiamare",   "chiamando",
    "chiama",     "rispond",   "centralino", "segreteria",
};

// Words that announce a postal code just before it.
inline constexpr std::array<std::string_view, 2> PAROLE_CAP = {"cap", "c.a.p"};

// Words that make a line an address (a trailing blank belongs to the word).
inline constexpr std::array<std::string_view, 20> PAROLE_INDIRIZZO = {
    "via ",     "viale ",   "corso ",    "piazza ",  "piazzale ", "strada ",  "largo ",
    "vicolo ",  "località", "localita",  "frazione", "fraz.",     "borgo ",   "contrada ",
    "residente", "sede in", "domicilio", "indirizzo", "cap ",     "c.a.p.",
};

// Characters looked at before a phone number and before a postal code.
inline constexpr std::size_t FINESTRA_TELEFONO = 30;
inline constexpr std::size_t FINESTRA_CAP = 12;

// The words of a list that hold no other word of it (of equal words, the
// first), in list order: a text holds a word of the list exactly when it
// holds one of these, since each word of the list holds one of them.
template <std::size_t N>
struct Essenziali {
  std::array<std::string_view, N> parole{};
  std::size_t quante = 0;
};

template <std::size_t N>
constexpr Essenziali<N> essenziali(const std::array<std::string_view, N>& parole) {
  Essenziali<N> e;
  for (std::size_t i = 0; i < N; ++i) {
    bool ne_contiene_altra = false;
    for (std::size_t j = 0; j < N; ++j)
      if (j != i && parole[i].find(parole[j]) != std::string_view::npos && (parole[i] != parole[j] || j < i))
        ne_contiene_altra = true;
    if (!ne_contiene_altra) e.parole[e.quante++] = parole[i];
  }
  return e;
}

// For each byte, the words of `e` that begin with it (bit i: e.parole[i]).
template <std::size_t N>
struct Iniziali {
  static_assert(N <= 32);
  std::array<std::uint32_t, 256> parole{};
};

template <std::size_t N>
constexpr Iniziali<N> iniziali(const Essenziali<N>& e) {
  Iniziali<N> in;
  for (std::size_t i = 0; i < e.quante; ++i)
    if (!e.parole[i].empty()) in.parole[static_cast<unsigned char>(e.parole[i][0])] |= std::uint32_t{1} << i;
  return in;
}

// Whether `testo` holds one of the words of `e` (none of them empty), in one
// pass: at each byte only the words that begin with it are compared. The
// same answer as a search for each word in turn, without a call per word.
template <std::size_t N>
bool contiene_per_iniziali(std::string_view testo, const Essenziali<N>& e, const Iniziali<N>& in) {
  const std::size_t n = testo.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::uint32_t m = in.parole[static_cast<unsigned char>(testo[i])]; m != 0; m &= m - 1) {
      const std::string_view p = e.parole[static_cast<std::size_t>(std::countr_zero(m))];
      // The second byte first (most words that begin here go no further).
      if (p.size() <= n - i && (p.size() < 2 || testo[i + 1] == p[1]) && testo.compare(i, p.size(), p) == 0)
        return true;
    }
  }
  return false;
}

// The first two bytes of the words of `e`, each pair once.
template <std::size_t N>
struct Coppie {
  std::array<std::array<char, 2>, N> coppie{};
  std::size_t quante = 0;
};

// Whether every word of `e` has two bytes or more, as contiene_per_coppie
// needs.
template <std::size_t N>
constexpr bool tutte_di_due_byte(const Essenziali<N>& e) {
  for (std::size_t i = 0; i < e.quante; ++i)
    if (e.parole[i].size() < 2) return false;
  return true;
}

template <std::size_t N>
constexpr Coppie<N> coppie(const Essenziali<N>& e) {
  Coppie<N> c;
  for (std::size_t i = 0; i < e.quante; ++i) {
    if (e.parole[i].size() < 2) continue;
    const std::array<char, 2> coppia = {e.parole[i][0], e.parole[i][1]};
    bool nuova = true;
    for (std::size_t k = 0; k < c.quante; ++k) nuova = nuova && c.coppie[k] != coppia;
    if (nuova) c.coppie[c.quante++] = coppia;
  }
  return c;
}

// The answer of contiene_per_iniziali, with the places where a word may
// begin found sixteen bytes a step: the words that begin at a byte are
// compared only where that byte and the next are the first two of one of
// them. Every word of `e` must have two bytes or more (tutte_di_due_byte),
// and `testo` must be followed by 16 readable bytes, whatever they hold.
template <std::size_t N>
[[gnu::always_inline]] inline bool contiene_per_coppie(std::string_view testo, const Essenziali<N>& e,
                                                       const Iniziali<N>& in, const Coppie<N>& c) {
#if defined(__SSE2__)
  const std::size_t n = testo.size();
  const char* const d = testo.data();
  for (std::size_t i = 0; i < n; i += 16) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
    __m128i qui = _mm_setzero_si128();
    for (std::size_t k = 0; k < c.quante; ++k)
      qui = _mm_or_si128(qui, _mm_and_si128(_mm_cmpeq_epi8(v0, _mm_set1_epi8(c.coppie[k][0])),
                                            _mm_cmpeq_epi8(v1, _mm_set1_epi8(c.coppie[k][1]))));
    auto m = static_cast<unsigned>(_mm_movemask_epi8(qui));
    if (n - i < 16) m &= (1u << (n - i)) - 1;
    for (; m != 0; m &= m - 1) {
      const std::size_t j = i + static_cast<std::size_t>(std::countr_zero(m));
      for (std::uint32_t w = in.parole[static_cast<unsigned char>(d[j])]; w != 0; w &= w - 1) {
        const std::string_view p = e.parole[static_cast<std::size_t>(std::countr_zero(w))];
        if (p.size() <= n - j && testo.compare(j, p.size(), p) == 0) return true;
      }
    }
  }
  return false;
#else
  (void)c;
  return contiene_per_iniziali(testo, e, in);
#endif
}

// Lower-casing for the keyword searches. In the full lower-casing of a text,
// the only characters outside ASCII whose lower case holds an ASCII byte are
// U+0130 (to "i" and a combining dot) and U+212A (to "k"), and the only ones
// whose lower case holds "à" (the one keyword byte outside ASCII) are À and
// à (the tests check both facts over every code point). So, for a text
// without U+0130 and U+212A, lower-casing its ASCII letters, writing À as à
// and leaving every other character as it is finds exactly the keywords the
// full lower-casing finds. `out` (testo.size() bytes of room) receives that
// form; false (and `out` unspecified) when the text holds U+0130 or U+212A.
bool minuscole_per_parole(std::string_view testo, char* out);

// Whether the fully lower-cased `testo` holds one of the keywords of a list
// above (all ASCII but "località"), lower-casing in full only when
// minuscole_per_parole cannot answer; `spazio` is room to work in.
template <std::size_t N>
bool minuscolo_contiene_una(std::string_view testo, const std::array<std::string_view, N>& parole,
                            std::string& spazio);

// The part of `testo` that ends at byte `pos` and starts `n_caratteri`
// characters earlier, or at the start of the text when fewer precede it.
std::string_view prima_di(std::string_view testo, std::size_t pos, std::size_t n_caratteri);

// A candidate phone number is believed when it begins with "+", or when the
// 30 characters before it, lower-cased, hold a phone word.
bool sembra_un_telefono(std::string_view testo, std::size_t start, std::string_view candidato);

// A candidate postal code [start, end) is believed when the 12 characters
// before it, lower-cased, hold "cap" or "c.a.p"; otherwise its line (between
// line feeds), lower-cased, must hold an address word, and the first word
// after it (past blanks, tabs, commas and hyphens, then any white space) must
// begin with an upper-case letter. This form reads and lower-cases the whole
// line on every call; a search through a text uses ContestoCap.
bool sembra_un_cap(std::string_view testo, std::size_t start, std::size_t end);

// The same test as sembra_un_cap for the candidates of one text. The line of
// the last candidate and its address-word answer are kept, so with
// candidates in increasing order of `start` (as a left-to-right search yields
// them) each line is found and lower-cased once and the whole search is
// linear in the length of the text. In any order the answers are the same.
class ContestoCap {
 public:
  explicit ContestoCap(std::string_view testo) : testo_(testo) {}

  bool sembra_un_cap(std::size_t start, std::size_t end);

 private:
  // Makes [inizio_riga_, fine_riga_) the line of `start`.
  void trova_riga(std::size_t start);

  std::string_view testo_;
  bool riga_nota_ = false;
  std::size_t inizio_riga_ = 0;
  std::size_t fine_riga_ = 0;  // the line feed that ends the line, or the end
  bool indirizzo_calcolato_ = false;
  bool indirizzo_ = false;
  std::string minuscolo_;  // buffer for the lower-cased line
};

}  // namespace karvelon::detection::contesto
