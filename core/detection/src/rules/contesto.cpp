#include "rules/contesto.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "karvelon/text/unicode.hpp"
#include "karvelon/text/utf8.hpp"
#include "karvelon/text/word_runs.hpp"

namespace karvelon::detection::contesto {

namespace {

template <std::size_t N>
bool contiene_una(std::string_view minuscolo, const std::array<std::string_view, N>& parole) {
  for (std::string_view p : parole) {
    if (minuscolo.find(p) != std::string_view::npos) return true;
  }
  return false;
}

// The essential words of a list with their table of first bytes.
template <std::size_t N>
struct ParoleChiave {
  Essenziali<N> essenziali;
  Iniziali<N> iniziali;
  Coppie<N> coppie;
};

template <std::size_t N>
constexpr ParoleChiave<N> parole_chiave(const std::array<std::string_view, N>& parole) {
  const Essenziali<N> e = essenziali(parole);
  return {e, iniziali(e), coppie(e)};
}

template <std::size_t N>
bool contiene_una(std::string_view minuscolo, const ParoleChiave<N>& k) {
  return contiene_per_iniziali(minuscolo, k.essenziali, k.iniziali);
}

// The same for a text followed by 16 readable bytes, the list's pairs
// known when compiling.
template <const auto& K>
bool contiene_una_con_margine(std::string_view minuscolo) {
  return contiene_per_coppie(minuscolo, K.essenziali, K.iniziali, K.coppie);
}

constexpr ParoleChiave<PAROLE_TELEFONO.size()> ESSENZIALI_TELEFONO = parole_chiave(PAROLE_TELEFONO);
constexpr ParoleChiave<PAROLE_CAP.size()> ESSENZIALI_CAP = parole_chiave(PAROLE_CAP);
constexpr ParoleChiave<PAROLE_INDIRIZZO.size()> ESSENZIALI_INDIRIZZO = parole_chiave(PAROLE_INDIRIZZO);
static_assert(tutte_di_due_byte(ESSENZIALI_TELEFONO.essenziali) && tutte_di_due_byte(ESSENZIALI_CAP.essenziali) &&
              tutte_di_due_byte(ESSENZIALI_INDIRIZZO.essenziali));

}  // namespace

bool minuscole_per_parole(std::string_view testo, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(testo.data());
  const std::size_t n = testo.size();
  // One byte; false when U+0130 or U+212A starts there.
  auto uno = [&](std::size_t i) {
    unsigned char b = p[i];
    if (b >= 'A' && b <= 'Z') {
      b |= 0x20;
    } else if (b >= 0x80) {
      // U+0130 is C4 B0, U+212A is E2 84 AA; À (C3 80) becomes à (C3 A0).
      if (b == 0xC4 && i + 1 < n && p[i + 1] == 0xB0) return false;
      if (b == 0xE2 && i + 2 < n && p[i + 1] == 0x84 && p[i + 2] == 0xAA) return false;
      if (b == 0x80 && i > 0 && p[i - 1] == 0xC3) b = 0xA0;
    }
    out[i] = static_cast<char>(b);
    return true;
  };
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen ASCII bytes at a time; a group with another byte goes byte by byte.
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(v) != 0) {
      for (std::size_t k = i; k < i + 16; ++k)
        if (!uno(k)) return false;
      continue;
    }
    const __m128i maiuscola = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                            _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_or_si128(v, _mm_and_si128(maiuscola, _mm_set1_epi8(0x20))));
  }
  // The last sixteen bytes, when they are ASCII, in one step too: the bytes
  // already written are written again the same.
  if (i < n && n >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16));
    if (_mm_movemask_epi8(v) == 0) {
      const __m128i maiuscola = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                              _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n - 16),
                       _mm_or_si128(v, _mm_and_si128(maiuscola, _mm_set1_epi8(0x20))));
      i = n;
    }
  }
#endif
  for (; i < n; ++i)
    if (!uno(i)) return false;
  return true;
}

template <std::size_t N>
bool minuscolo_contiene_una(std::string_view testo, const std::array<std::string_view, N>& parole,
                            std::string& spazio) {
  spazio.resize(testo.size());
  if (minuscole_per_parole(testo, spazio.data())) return contiene_una(std::string_view(spazio), parole);
  return contiene_una(std::string_view(text::to_lower(testo)), parole);
}

template bool minuscolo_contiene_una(std::string_view, const decltype(PAROLE_TELEFONO)&, std::string&);
template bool minuscolo_contiene_una(std::string_view, const decltype(PAROLE_CAP)&, std::string&);
template bool minuscolo_contiene_una(std::string_view, const decltype(PAROLE_INDIRIZZO)&, std::string&);

namespace {

// The same for a window of a few characters, lower-cased on the stack.
template <const auto& K>
bool finestra_contiene_una(std::string_view finestra) {
  // 128 bytes of window and 16 the search may read past it.
  char buffer[128 + 16];
  if (finestra.size() <= 128 && minuscole_per_parole(finestra, buffer)) {
    std::memset(buffer + finestra.size(), 0, 16);
    return contiene_una_con_margine<K>(std::string_view(buffer, finestra.size()));
  }
  return contiene_una(std::string_view(text::to_lower(finestra)), K);
}

// minuscolo_contiene_una for the address words, the lower-cased line
// searched by the words' first two bytes (a line may be megabytes long).
bool riga_contiene_indirizzo(std::string_view riga, std::string& spazio) {
  spazio.resize(riga.size() + 16);  // and 16 bytes the search may read past it
  if (minuscole_per_parole(riga, spazio.data())) {
    std::memset(spazio.data() + riga.size(), 0, 16);
    return contiene_una_con_margine<ESSENZIALI_INDIRIZZO>(std::string_view(spazio.data(), riga.size()));
  }
  return contiene_una(std::string_view(text::to_lower(riga)), PAROLE_INDIRIZZO);
}

// Step 1 of the postal-code test: "cap" or "c.a.p" among the 12 characters
// before the code.
bool annunciato_da_cap(std::string_view testo, std::size_t start) {
  return finestra_contiene_una<ESSENZIALI_CAP>(prima_di(testo, start, FINESTRA_CAP));
}

// Step 3 of the postal-code test: past blanks, tabs, commas and hyphens, then
// past any white space, the next character exists and is upper case.
//
// In a left-to-right search this reading stops at the latest at the first
// digit of the next candidate, so the readings of all candidates cover
// disjoint stretches of the text.
bool seguito_da_maiuscola(std::string_view testo, std::size_t end) {
  std::size_t pos = end < testo.size() ? end : testo.size();
  while (pos < testo.size()) {
    const char c = testo[pos];
    if (c != ' ' && c != '\t' && c != ',' && c != '-') break;
    ++pos;
  }
  while (pos < testo.size()) {
    std::size_t lunghezza = 0;
    const char32_t c = text::decode_or_replacement(testo, pos, lunghezza);
    if (!text::is_white_space(c)) return text::is_uppercase(c);
    pos += lunghezza;
  }
  return false;
}

// The last line feed in [da, a), or npos.
std::size_t ultimo_lf(std::string_view t, std::size_t da, std::size_t a) {
  if (a <= da) return std::string_view::npos;
  const void* p = memrchr(t.data() + da, '\n', a - da);
  return p ? static_cast<std::size_t>(static_cast<const char*>(p) - t.data())
           : std::string_view::npos;
}

// The first line feed at or after `da`, or npos.
std::size_t primo_lf(std::string_view t, std::size_t da) {
  if (da >= t.size()) return std::string_view::npos;
  const void* p = std::memchr(t.data() + da, '\n', t.size() - da);
  return p ? static_cast<std::size_t>(static_cast<const char*>(p) - t.data())
           : std::string_view::npos;
}

}  // namespace

std::string_view prima_di(std::string_view testo, std::size_t pos, std::size_t n_caratteri) {
  if (pos > testo.size()) pos = testo.size();
  // Over ASCII bytes every step back is one byte (none is a continuation
  // byte), so the answer is the n_caratteri bytes before the position.
  if (pos >= n_caratteri && text::is_ascii(testo.substr(pos - n_caratteri, n_caratteri)))
    return testo.substr(pos - n_caratteri, n_caratteri);
  std::size_t inizio = pos;
  for (std::size_t k = 0; k < n_caratteri && inizio > 0; ++k) {
    inizio = text::previous_character_start(testo, inizio);
  }
  return testo.substr(inizio, pos - inizio);
}

bool sembra_un_telefono(std::string_view testo, std::size_t start, std::string_view candidato) {
  if (!candidato.empty() && candidato.front() == '+') return true;
#if defined(__SSE2__)
  static_assert(FINESTRA_TELEFONO > 16 && FINESTRA_TELEFONO <= 32);
  // The usual case: the 30 bytes before the number are ASCII, so they are
  // the window (prima_di), read and lower-cased (minuscole_per_parole) in
  // two overlapping steps of sixteen.
  if (start >= FINESTRA_TELEFONO && start <= testo.size()) {
    const char* const da = testo.data() + start - FINESTRA_TELEFONO;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(da));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(da + FINESTRA_TELEFONO - 16));
    if (_mm_movemask_epi8(_mm_or_si128(a, b)) == 0) {
      auto minuscole = [](__m128i v) {
        const __m128i maiuscola = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)),
                                                _mm_cmplt_epi8(v, _mm_set1_epi8('Z' + 1)));
        return _mm_or_si128(v, _mm_and_si128(maiuscola, _mm_set1_epi8(0x20)));
      };
      char buffer[32 + 16];  // the window and 16 bytes the search may read past it
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer), minuscole(a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + FINESTRA_TELEFONO - 16), minuscole(b));
      std::memset(buffer + FINESTRA_TELEFONO, 0, 16);
      return contiene_una_con_margine<ESSENZIALI_TELEFONO>(std::string_view(buffer, FINESTRA_TELEFONO));
    }
  }
#endif
  return finestra_contiene_una<ESSENZIALI_TELEFONO>(prima_di(testo, start, FINESTRA_TELEFONO));
}

bool sembra_un_cap(std::string_view testo, std::size_t start, std::size_t end) {
  if (start > testo.size()) start = testo.size();
  if (annunciato_da_cap(testo, start)) return true;

  const std::size_t lf_prima = ultimo_lf(testo, 0, start);
  const std::size_t inizio = lf_prima == std::string_view::npos ? 0 : lf_prima + 1;
  const std::size_t fine = std::min(primo_lf(testo, start), testo.size());
  if (!contiene_una(text::to_lower(testo.substr(inizio, fine - inizio)), PAROLE_INDIRIZZO)) {
    return false;
  }
  return seguito_da_maiuscola(testo, end);
}

static_assert(std::all_of(PAROLE_INDIRIZZO.begin(), PAROLE_INDIRIZZO.end(), [](std::string_view parola) {
  return std::any_of(parola.begin(), parola.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}));

bool ContestoCap::sembra_un_cap(std::size_t start, std::size_t end) {
  if (start > testo_.size()) start = testo_.size();
  if (annunciato_da_cap(testo_, start)) return true;

  // The two remaining steps must both hold; the word after the code is
  // looked at first, since it is the cheaper and rules most codes out.
  if (!seguito_da_maiuscola(testo_, end)) return false;
  trova_riga(start);
  if (!indirizzo_calcolato_) {
    // Every address word holds an ASCII letter, and lower-casing turns no
    // other ASCII byte into one: a line of digits and punctuation only (a
    // code on a line of its own) holds none, without being lower-cased.
    const std::string_view riga = testo_.substr(inizio_riga_, fine_riga_ - inizio_riga_);
    indirizzo_ = std::any_of(riga.begin(), riga.end(),
                             [](char c) {
                               return static_cast<unsigned char>(c) >= 0x80 || (c >= 'a' && c <= 'z') ||
                                      (c >= 'A' && c <= 'Z');
                             }) &&
                 riga_contiene_indirizzo(riga, minuscolo_);
    indirizzo_calcolato_ = true;
  }
  return indirizzo_;
}

void ContestoCap::trova_riga(std::size_t start) {
  // A start on the line feed that ends the known line still belongs to it.
  if (riga_nota_ && inizio_riga_ <= start && start <= fine_riga_) return;

  // Past the known line, its closing line feed bounds the search backwards.
  const std::size_t limite = riga_nota_ && start > fine_riga_ ? fine_riga_ : 0;
  const std::size_t lf_prima = ultimo_lf(testo_, limite, start);
  inizio_riga_ = lf_prima == std::string_view::npos ? limite : lf_prima + 1;
  fine_riga_ = std::min(primo_lf(testo_, start), testo_.size());
  riga_nota_ = true;
  indirizzo_calcolato_ = false;
}

}  // namespace karvelon::detection::contesto
