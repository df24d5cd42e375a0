#include "rules/telefono.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "karvelon/text/unicode_pattern.hpp"
#include "karvelon/text/unicode.hpp"
#include "karvelon/text/utf8.hpp"
#include "rules/contesto.hpp"
#include "rules/entita.hpp"
#include "rules/maschere_cifre.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvelon::detection {

namespace {


// TELEFONO_REGEX as compiled: behind a look-ahead for "+", an ASCII digit or a
// character outside ASCII (the only ways a match can begin), which lets the
// engine skip every other byte quickly.
const text::Regex& regex_telefono() {
  static const text::Regex regex = text::Regex::compile_or_die(
      "(?=[+0-9\\x{80}-\\x{10FFFF}])(?:" + text::unicode_pattern(TELEFONO_REGEX) + ")");
  return regex;
}

// Bytes by what they can be in a match: a digit (an ASCII digit, or any byte
// of a character outside ASCII, which may be a digit or white space), another
// character a match may hold ("+", "-", ASCII white space), or neither. Only
// ALTRO is told apart below; the masks find CIFRA.
enum Classe : unsigned char { ALTRO, CIFRA, SEGNO };

constexpr std::array<Classe, 256> costruisci_classi() {
  std::array<Classe, 256> c{};
  for (int b = 0; b < 256; ++b) {
    if ((b >= '0' && b <= '9') || b >= 0x80) c[b] = CIFRA;
    else if (b == '+' || b == '-' || b == ' ' || (b >= 0x09 && b <= 0x0D)) c[b] = SEGNO;
    else c[b] = ALTRO;
  }
  return c;
}

constexpr std::array<Classe, 256> CLASSI = costruisci_classi();

inline Classe classe(std::string_view t, std::size_t i) {
  return CLASSI[static_cast<unsigned char>(t[i])];
}

// Whether the match, with its spaces and hyphens removed, begins with "+39"
// or with the ASCII digit 0 or 3. Other white space stays in that form.
bool prefisso_ammesso(std::string_view candidato) {
  char inizio[3] = {};
  std::size_t n = 0;
  for (char c : candidato) {
    if (c == ' ' || c == '-') continue;
    inizio[n++] = c;
    if (n == 3) break;
  }
  if (n == 3 && inizio[0] == '+' && inizio[1] == '3' && inizio[2] == '9') return true;
  return n > 0 && (inizio[0] == '0' || inizio[0] == '3');
}

bool cifra(char c) { return c >= '0' && c <= '9'; }

// [\s\-] on ASCII: the white space \t…\r and space, and the hyphen.
bool separatore(char c) { return c == '-' || c == ' ' || (c >= '\t' && c <= '\r'); }

// How many digits (at most `massimo`) stand in a row from byte i, before b.
std::size_t cifre_da(std::string_view t, std::size_t i, std::size_t b, std::size_t massimo) {
  std::size_t n = 0;
  while (n < massimo && i + n < b && cifra(t[i + n])) ++n;
  return n;
}

// Where \d{minimo,massimo}[\s\-]?\d{6,8} matching from byte r ends, tried in
// the order of a backtracking engine: the most digits first, the separator
// before none; the last \d{6,8} takes as many digits as it can, since
// nothing follows it. SIZE_MAX: no match.
std::size_t coda(std::string_view t, std::size_t r, std::size_t b, std::size_t minimo, std::size_t massimo) {
  for (std::size_t k = cifre_da(t, r, b, massimo); k >= minimo; --k) {
    const std::size_t s = r + k;
    if (s < b && separatore(t[s])) {
      const std::size_t ultime = cifre_da(t, s + 1, b, 8);
      if (ultime >= 6) return s + 1 + ultime;
    }
    const std::size_t ultime = cifre_da(t, s, b, 8);
    if (ultime >= 6) return s + ultime;
  }
  return SIZE_MAX;
}

// The matches of TELEFONO_REGEX in bytes [a, b) of `t`, all ASCII, as the
// engine finds them there: leftmost first, the first alternative before the
// second. In ASCII \d is 0-9 and \s is \t…\r and space.
void corrispondenze_ascii(std::string_view t, std::size_t a, std::size_t b, std::vector<text::Match>& out) {
  for (std::size_t p = a; p < b;) {
    std::size_t fine = SIZE_MAX;
    // \+?39[\s\-]?\d{2,4}[\s\-]?\d{6,8}: an optional "+" that is there is
    // taken (without it the "3" could not match a "+").
    const std::size_t q = p + (t[p] == '+' ? 1 : 0);
    if (q + 1 < b && t[q] == '3' && t[q + 1] == '9') {
      const std::size_t r = q + 2;
      if (r < b && separatore(t[r])) fine = coda(t, r + 1, b, 2, 4);
      if (fine == SIZE_MAX) fine = coda(t, r, b, 2, 4);
    }
    // \d{2,5}[\s\-]?\d{6,8}
    if (fine == SIZE_MAX) fine = coda(t, p, b, 2, 5);
    if (fine == SIZE_MAX) {
      ++p;
      continue;
    }
    out.push_back({p, fine});
    p = fine;
  }
}

// The matches in bytes [a, b), few of which lie outside ASCII. A character
// outside ASCII that is neither a number nor white space cannot be in a
// match, and the pattern looks neither behind nor ahead, so such characters
// split the stretch into pieces matched on their own: here when a piece is
// ASCII, by the engine otherwise.
void corrispondenze_a_pezzi(text::ValidUtf8 valido, std::size_t a, std::size_t b, std::vector<text::Match>& out) {
  const std::string_view t = valido.bytes();
  std::size_t inizio = a;
  bool ascii = true;
  auto chiudi = [&](std::size_t fine) {
    if (ascii) {
      corrispondenze_ascii(t, inizio, fine, out);
    } else {
      for (const text::Match& m : regex_telefono().matches(valido.substr(inizio, fine)))
        out.push_back({inizio + m.start, inizio + m.end});
    }
  };
  for (std::size_t i = a; i < b;) {
    if (static_cast<unsigned char>(t[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t n = 0;
    const char32_t c = text::decode_at(t, i, n);
    if (text::is_white_space(c) || text::is_number(c)) {
      ascii = false;
    } else {
      chiudi(i);
      inizio = i + n;
      ascii = true;
    }
    i += n;
  }
  chiudi(b);
}

// The bits set in a 16-bit mask (no popcount instruction in the baseline
// instruction set, and the library call costs more than these steps).
inline std::size_t bit_in_16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
}

// At most this many bytes outside ASCII in a stretch make it worth reading
// their characters' properties rather than handing it whole to the engine.
constexpr std::size_t MAX_ALTI_A_PEZZI = 16;

}  // namespace

// Where matches can be. Every character of a match is a digit, "+", "-" or
// white space, so a match lies inside one stretch of bytes none of which is
// ALTRO; both ends of such a stretch are character boundaries. Both
// alternatives end in \d{6,8}, so a match holds six digits in a row: at
// least six CIFRA bytes in a row. The pattern looks neither behind its start
// nor past its end, and no match crosses a stretch's edge, so the engine run
// over each stretch that holds six CIFRA bytes in a row, from its start,
// finds exactly the matches a run over the whole text finds there; the other
// stretches hold none.
//
// Such stretches are found with the digit masks of 64-byte blocks (CIFRA is
// an ASCII digit or a byte from 0x80 up); a stretch is then widened byte by
// byte, never back into the stretch before it, so each byte is read at most
// twice outside the engine. ASCII is matched here, by the pattern's own
// steps (corrispondenze_ascii); the engine takes what lies outside ASCII.
std::vector<text::Match> corrispondenze_telefono(text::ValidUtf8 valido) {
  using u128 = unsigned __int128;
  const std::string_view t = valido.bytes();
  const std::size_t n = t.size();
  std::vector<text::Match> out;
  std::size_t fine_precedente = 0;  // end of the last stretch handed to the engine
  std::size_t pos = 0;
  auto maschera = [&](std::size_t da) {
    const MaschereCifre m = maschere_cifre(t, da);
    return m.cifre | m.alti;
  };
  std::size_t pos_seguente = SIZE_MAX;  // where the block of `seguente` starts
  std::uint64_t seguente = 0;
  while (pos < n) {
    const std::uint64_t c0 = pos == pos_seguente ? seguente : maschera(pos);
    seguente = maschera(pos + 64);
    pos_seguente = pos + 64;
    const u128 c = static_cast<u128>(c0) | static_cast<u128>(seguente) << 64;
    const auto sei =
        static_cast<std::uint64_t>(c & (c >> 1) & (c >> 2) & (c >> 3) & (c >> 4) & (c >> 5));
    if (sei == 0) {
      pos += 64;
      continue;
    }
    const std::size_t p = pos + static_cast<std::size_t>(__builtin_ctzll(sei));
    fine_precedente = tratto_telefono(valido, p, fine_precedente, out);
    pos = fine_precedente;
  }
  return out;
}

std::size_t tratto_telefono(text::ValidUtf8 valido, std::size_t p, std::size_t fine_precedente,
                            std::vector<text::Match>& out) {
  const std::string_view t = valido.bytes();
  const std::size_t n = t.size();
  std::size_t alti = 0;  // bytes from 0x80 up in the stretch
  std::size_t a = p;
  while (a > fine_precedente && classe(t, a - 1) != ALTRO) {
    --a;
    alti += static_cast<unsigned char>(t[a]) >> 7;
  }
  std::size_t b = p;
  bool chiuso = false;  // the stretch's end found
#if defined(__SSE2__)
  // Sixteen bytes a step while they lie inside the text: which are not
  // ALTRO (ASCII digits, bytes from 0x80 up, "+", "-", space, \t…\r), and
  // the bytes from 0x80 up before the first ALTRO.
  for (; b + 16 <= n; b += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + b));
    const __m128i cifra = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - '0'))),
                                         _mm_set1_epi8(static_cast<char>(-128 + 10)));
    const __m128i spazio = _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(128 - '\t'))),
                                          _mm_set1_epi8(static_cast<char>(-128 + 5)));
    const __m128i segno = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')), _mm_cmpeq_epi8(v, _mm_set1_epi8('-'))),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
    const auto alte = static_cast<unsigned>(_mm_movemask_epi8(v));
    const auto ammessi = alte | static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(cifra, spazio), segno)));
    const unsigned altro = ~ammessi & 0xFFFFu;
    if (altro != 0) {
      const int e = std::countr_zero(altro);
      alti += bit_in_16(alte & ((1u << e) - 1));
      b += static_cast<std::size_t>(e);
      chiuso = true;
      break;
    }
    alti += bit_in_16(alte);
  }
#endif
  if (!chiuso) {
    while (b < n && classe(t, b) != ALTRO) {
      alti += static_cast<unsigned char>(t[b]) >> 7;
      ++b;
    }
  }
  if (alti == 0) {
    corrispondenze_ascii(t, a, b, out);
  } else if (alti <= MAX_ALTI_A_PEZZI) {
    corrispondenze_a_pezzi(valido, a, b, out);
  } else {
    for (const text::Match& m : regex_telefono().matches(valido.substr(a, b))) out.push_back({a + m.start, a + m.end});
  }
  return b;
}

shared_types::Entities find_telefono_italiano(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? find_telefono_italiano(*valido) : shared_types::Entities{};
}

std::vector<text::Match> telefoni_tenuti(text::ValidUtf8 valido) {
  return telefoni_tenuti_da(valido, corrispondenze_telefono(valido));
}

bool telefono_tenuto(std::string_view testo, const text::Match& m) {
  const std::string_view candidato = testo.substr(m.start, m.end - m.start);
  return prefisso_ammesso(candidato) && contesto::sembra_un_telefono(testo, m.start, candidato);
}

std::vector<text::Match> telefoni_tenuti_da(text::ValidUtf8 valido, const std::vector<text::Match>& corrispondenze) {
  std::vector<text::Match> tenute;
  for (const text::Match& m : corrispondenze)
    if (telefono_tenuto(valido.bytes(), m)) tenute.push_back(m);
  return tenute;
}

shared_types::Entities find_telefono_italiano(text::ValidUtf8 valido) {
  const std::string_view testo = valido.bytes();
  const std::vector<text::Match> tenute = telefoni_tenuti(valido);
  shared_types::Entities out;
  out.reserve(tenute.size());
  for (const text::Match& m : tenute) aggiungi(out, testo, m, MARCATURA_TEL, false);
  return out;
}

}  // namespace karvelon::detection
