// The codici fiscali announced by a label.
//
// The label search reads the sixteen characters after a label even when
// separators break them up. All labels are found in one pass over the text
// (every label begins with "c"), and the result keeps the order of a search
// label by label: labels in ETICHETTE order, left to right within one label,
// each search going on after the end of the occurrence it found.
#include "annunciati.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "bit_sparsi.hpp"
#include "karvelon/detection/scan.hpp"
#include "karvelon/text/unicode.hpp"
#include "karvelon/text/utf8.hpp"
#include "pipeline.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection {

const std::vector<std::string>& ETICHETTE() {
  static const std::vector<std::string> etichette = [] {
    const std::array<std::string_view, 3> prime = {"codice", "cod", "c"};
    const std::array<std::string_view, 5> giunture = {"", " ", ".", ". ", ".  "};
    const std::array<std::string_view, 3> seconde = {"fiscale", "fisc", "f"};
    std::vector<std::string> lista;
    for (auto prima : prime)
      for (auto giuntura : giunture)
        for (auto seconda : seconde) {
          // "c" run together with "fiscale" or "fisc" is no label.
          if (prima == "c" && giuntura.empty() && seconda != "f") continue;
          std::string etichetta = std::string(prima) + std::string(giuntura) + std::string(seconda);
          lista.push_back(etichetta);
          lista.push_back(etichetta + ".");
        }
    std::sort(lista.begin(), lista.end());
    lista.erase(std::unique(lista.begin(), lista.end()), lista.end());
    std::stable_sort(lista.begin(), lista.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    return lista;
  }();
  return etichette;
}

bool separatore_interno(char32_t c) {
  switch (c) {
    case U'\t': case U' ': case U'"': case U'-': case U'.': case U':': case U'=':
    case U'\u00A0': case U'\u00BB': case U'\u2013':
      return true;
    default:
      return false;
  }
}

bool separatore_iniziale(char32_t c) { return c == U'\n' || c == U'\r' || separatore_interno(c); }

namespace {

constexpr int MAX_SEPARATORI_INIZIALI = 6;
constexpr int MAX_SEPARATORI_INTERNI = 4;
constexpr std::size_t LUNGHEZZA_CODICE = 16;

bool alfanumerico_ascii(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

char minuscola_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c | 0x20) : c; }

// A trie of the labels over their (lower-case) bytes, to find every label
// that begins at one position of the text in a single walk.
class AlberoEtichette {
 public:
  AlberoEtichette() {
    simbolo_.fill(-1);
    nodi_.emplace_back();
    const auto& etichette = ETICHETTE();
    for (std::size_t i = 0; i < etichette.size(); ++i) {
      std::size_t nodo = 0;
      for (char c : etichette[i]) {
        const auto b = static_cast<unsigned char>(c);
        if (simbolo_[b] < 0) simbolo_[b] = simboli_++;
        auto& figlio = nodi_[nodo].figli[static_cast<std::size_t>(simbolo_[b])];
        if (figlio == 0) {
          figlio = static_cast<std::uint16_t>(nodi_.size());
          nodi_.emplace_back();
        }
        nodo = nodi_[nodo].figli[static_cast<std::size_t>(simbolo_[b])];
      }
      nodi_[nodo].etichetta = static_cast<int>(i);
    }
  }

  // Calls f(label index, label length) for every label that the text holds
  // at byte s, compared with the text's ASCII letters lower-cased.
  template <class F>
  void per_ogni_etichetta(std::string_view testo, std::size_t s, F&& f) const {
    std::size_t nodo = 0;
    for (std::size_t i = s; i < testo.size(); ++i) {
      const int sim = simbolo_[static_cast<unsigned char>(minuscola_ascii(testo[i]))];
      if (sim < 0) return;
      nodo = nodi_[nodo].figli[static_cast<std::size_t>(sim)];
      if (nodo == 0) return;
      if (nodi_[nodo].etichetta >= 0) f(static_cast<std::size_t>(nodi_[nodo].etichetta), i + 1 - s);
    }
  }

 private:
  static constexpr std::size_t MAX_SIMBOLI = 16;
  struct Nodo {
    std::array<std::uint16_t, MAX_SIMBOLI> figli{};
    int etichetta = -1;
  };
  std::array<int, 256> simbolo_;
  int simboli_ = 0;
  std::vector<Nodo> nodi_;
};

const AlberoEtichette& albero() {
  static const AlberoEtichette a;
  return a;
}

// The character at byte `pos` of valid UTF-8 text and its length; ASCII
// without a call.
char32_t carattere_a(std::string_view testo, std::size_t pos, std::size_t& n) {
  const auto b = static_cast<unsigned char>(testo[pos]);
  if (b < 0x80) {
    n = 1;
    return b;
  }
  return text::decode_at(testo, pos, n);
}

// Alphanumeric as the label search means it (Alphabetic, or Nd, Nl, No).
bool alfanumerico(char32_t c) { return c < 0x80 ? alfanumerico_ascii(c) : text::is_alphanumeric(c); }

// The character that ends at byte `fine` of valid UTF-8 text.
char32_t carattere_prima(std::string_view testo, std::size_t fine) {
  std::size_t n = 0;
  return text::decode_at(testo, text::previous_character_start(testo, fine), n);
}

[[maybe_unused]] bool alfanumerico_ascii_byte(unsigned char b) {
  return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z');
}

// Calls f(s) for every byte s that is 'c' or 'C' (every label begins so),
// does not follow an ASCII letter or digit and is followed as a label can be,
// 64 bytes at a time.
template <class F>
void per_ogni_c_libera(std::string_view testo, F&& f) {
  const auto* const p = reinterpret_cast<const unsigned char*>(testo.data());
  const std::size_t n = testo.size();
  std::uint64_t precedente = 0;  // whether the byte before the block is an ASCII letter or digit
  unsigned char coda[64];
  for (std::size_t o = 0; o < n; o += 64) {
    const unsigned char* blocco = p + o;
    if (n - o < 64) {
      std::memset(coda, 0, sizeof coda);
      std::memcpy(coda, blocco, n - o);
      blocco = coda;
    }
    std::uint64_t c = 0, alnum = 0;
#if defined(__SSE2__)
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocco + 16 * k));
      const __m128i minuscolo = _mm_or_si128(v, _mm_set1_epi8(0x20));
      const __m128i e_c = _mm_cmpeq_epi8(minuscolo, _mm_set1_epi8('c'));
      const __m128i lettera = _mm_cmplt_epi8(_mm_add_epi8(minuscolo, _mm_set1_epi8(static_cast<char>(128 - 'a'))),
                                             _mm_set1_epi8(static_cast<char>(-128 + 26)));
      const __m128i cifra = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - '0'))),
                                           _mm_set1_epi8(static_cast<char>(-128 + 10)));
      c |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(e_c))) << (16 * k);
      alnum |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_or_si128(lettera, cifra))))
               << (16 * k);
    }
#else
    for (int i = 0; i < 64; ++i) {
      c |= static_cast<std::uint64_t>((blocco[i] | 0x20) == 'c') << i;
      alnum |= static_cast<std::uint64_t>(alfanumerico_ascii_byte(blocco[i])) << i;
    }
#endif
    std::uint64_t candidati = c & ~((alnum << 1) | precedente);
    precedente = alnum >> 63;
    for (; candidati != 0; candidati &= candidati - 1) {
      const std::size_t s = o + static_cast<std::size_t>(std::countr_zero(candidati));
      if (s < n && seguito_come_etichetta(p, n, s)) f(s);
    }
  }
}

// Where the code announced by a label that ends at byte e starts: past at
// most six lead-in separators, an ASCII letter or digit.
std::optional<std::size_t> inizio_codice(std::string_view testo, std::size_t e) {
  std::size_t pos = e;
  int separatori = 0;
  for (;;) {
    if (pos >= testo.size()) return std::nullopt;
    std::size_t n = 0;
    const char32_t c = carattere_a(testo, pos, n);
    if (separatore_iniziale(c)) {
      if (++separatori > MAX_SEPARATORI_INIZIALI) return std::nullopt;
      pos += n;
      continue;
    }
    if (!alfanumerico(c)) return std::nullopt;
    if (!alfanumerico_ascii(c)) return std::nullopt;  // the code starts with a non-ASCII letter
    return pos;
  }
}

// The code that starts at byte `inizio`: the byte span of its 16 characters,
// when the reading and the length test pass and the code validates.
std::optional<text::Match> leggi_codice(std::string_view testo, std::size_t inizio) {
  std::size_t pos = inizio;
  char candidato[LUNGHEZZA_CODICE];
  std::size_t letti = 0;
  int interni = 0;
  while (pos < testo.size() && letti < LUNGHEZZA_CODICE) {
    std::size_t n = 0;
    const char32_t c = carattere_a(testo, pos, n);
    if (alfanumerico_ascii(c)) {
      candidato[letti++] = static_cast<char>(c);
    } else if (separatore_interno(c)) {
      if (++interni > MAX_SEPARATORI_INTERNI) break;
    } else {
      break;
    }
    pos += n;
  }
  // Length test: sixteen, and no ASCII letter or digit right after them.
  if (letti < LUNGHEZZA_CODICE) return std::nullopt;
  if (pos < testo.size()) {
    std::size_t n = 0;
    if (alfanumerico_ascii(carattere_a(testo, pos, n))) return std::nullopt;
  }
  for (char& c : candidato)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  if (!come_validato(std::string_view(candidato, LUNGHEZZA_CODICE))) return std::nullopt;
  return text::Match{inizio, pos};
}

}  // namespace

shared_types::Entities codici_fiscali_annunciati(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? codici_fiscali_annunciati(*valido) : shared_types::Entities{};
}

shared_types::Entities codici_fiscali_annunciati(text::ValidUtf8 valido) {
  const std::vector<text::Match> spans = spans_annunciati(valido);
  shared_types::Entities risultato;
  risultato.reserve(spans.size());
  for (const text::Match& m : spans) aggiungi(risultato, valido.bytes(), m, MARCATURA_CF_ETICHETTA, true);
  return risultato;
}

std::vector<text::Match> spans_annunciati(text::ValidUtf8 valido) {
  RicercaEtichette ricerca(valido.bytes());
  per_ogni_c_libera(valido.bytes(), [&](std::size_t s) { ricerca.c_libera(s); });
  return ricerca.spans();
}

RicercaEtichette::RicercaEtichette(std::string_view testo) : testo_(testo), annunciati_(ETICHETTE().size()) {}

// A label search that went on from the end of each occurrence would skip an
// occurrence that begins inside the previous one of the same label; such an
// occurrence always follows a letter of that label (the only overlaps are
// "…fisc" with "c…", after the "s"), so it fails the word test anyway, and
// every occurrence can be tested on its own.
void RicercaEtichette::c_libera(std::size_t s) {
  const std::string_view testo = testo_;
  // Word test before the label (the ASCII letters and digits are already out).
  if (s > 0 && static_cast<unsigned char>(testo[s - 1]) >= 0x80 && alfanumerico(carattere_prima(testo, s))) return;
  albero().per_ogni_etichetta(testo, s, [&](std::size_t etichetta, std::size_t lunghezza) {
    const std::size_t e = s + lunghezza;
    if (e < testo.size()) {
      std::size_t n = 0;
      if (alfanumerico(carattere_a(testo, e, n))) return;
    }
    const auto inizio = inizio_codice(testo, e);
    if (!inizio) return;
    // Labels that begin at one byte often lead to the same code ("c.f."
    // and "c.f"): the reading from a start is done once.
    if (*inizio != ultimo_inizio_) {
      ultimo_inizio_ = *inizio;
      ultimo_codice_ = leggi_codice(testo, *inizio);
    }
    if (ultimo_codice_) annunciati_[etichetta].push_back(*ultimo_codice_);
  });
}

std::vector<text::Match> RicercaEtichette::spans() {
  // Exact-span test: a code's span follows from where it starts (the reading
  // from there is the same whichever label led to it), so a code is a repeat
  // exactly when a code found before it, in label order, starts at the same
  // byte.
  std::size_t quanti = 0;
  for (const auto& codici : annunciati_) quanti += codici.size();
  std::vector<text::Match> risultato;
  if (quanti == 0) return risultato;
  risultato.reserve(quanti);
  BitSparsi iniziati = BitSparsi::per(quanti, testo_.size());
  for (const auto& codici : annunciati_)
    for (const text::Match& m : codici) {
      if (iniziati.test(m.start)) continue;
      iniziati.set(m.start);
      risultato.push_back(m);
    }
  return risultato;
}

}  // namespace karvelon::detection
