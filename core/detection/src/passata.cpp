#include "passata.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "annunciati.hpp"
#include "rules/cap.hpp"
#include "rules/contesto.hpp"
#include "rules/email.hpp"
#include "rules/telefono.hpp"

namespace karvelon::detection {

namespace {

// Bit k of each mask stands for byte k of a 64-byte block.
struct Blocco {
  std::uint64_t cifre = 0;       // '0'…'9'
  std::uint64_t alti = 0;        // 0x80 and above
  std::uint64_t c = 0;           // 'c' or 'C'
  std::uint64_t alnum = 0;       // ASCII letters and digits
  std::uint64_t chiocciole = 0;  // '@'
  std::uint64_t parola = 0;      // ASCII word characters: letters, digits, '_'
  std::uint64_t capi = 0;        // 0xC0 and above: first bytes of characters outside ASCII
  // What may follow the "c" of a label (seguito_come_etichetta), the case
  // bit set: "f", space or "." (with the control bytes that the case bit
  // joins to them), and "o" and "d".
  std::uint64_t f_spazio_punto = 0;
  std::uint64_t o = 0;
  std::uint64_t d = 0;
};

// The two masks of the next block that a phone number or a postal code
// crossing into it needs.
struct CifreAlti {
  std::uint64_t cifre = 0;  // '0'…'9'
  std::uint64_t alti = 0;   // 0x80 and above
};

[[maybe_unused]] Blocco classifica_byte_per_byte(const unsigned char* p) {
  Blocco m;
  for (int k = 0; k < 64; ++k) {
    const unsigned char b = p[k];
    const bool cifra = b >= '0' && b <= '9';
    const bool lettera = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
    m.cifre |= static_cast<std::uint64_t>(cifra) << k;
    m.alti |= static_cast<std::uint64_t>(b >= 0x80) << k;
    m.c |= static_cast<std::uint64_t>((b | 0x20) == 'c') << k;
    m.alnum |= static_cast<std::uint64_t>(cifra || lettera) << k;
    m.chiocciole |= static_cast<std::uint64_t>(b == '@') << k;
    m.parola |= static_cast<std::uint64_t>(cifra || lettera || b == '_') << k;
    m.capi |= static_cast<std::uint64_t>(b >= 0xC0) << k;
    const unsigned char minuscolo = b | 0x20;
    m.f_spazio_punto |= static_cast<std::uint64_t>(minuscolo == 'f' || minuscolo == ' ' || minuscolo == '.') << k;
    m.o |= static_cast<std::uint64_t>(minuscolo == 'o') << k;
    m.d |= static_cast<std::uint64_t>(minuscolo == 'd') << k;
  }
  return m;
}

[[maybe_unused]] CifreAlti cifre_alti_byte_per_byte(const unsigned char* p) {
  const Blocco m = classifica_byte_per_byte(p);
  return {m.cifre, m.alti};
}

[[maybe_unused]] inline Blocco classifica_sse2(const unsigned char* p) {
#if defined(__SSE2__)
  Blocco m;
  const __m128i sotto = _mm_set1_epi8('0' - 1);
  const __m128i sopra = _mm_set1_epi8('9' + 1);
  const __m128i bit_minuscola = _mm_set1_epi8(0x20);
  const __m128i base_lettere = _mm_set1_epi8(static_cast<char>(128 - 'a'));
  const __m128i limite_lettere = _mm_set1_epi8(static_cast<char>(-128 + 26));
  const __m128i ci = _mm_set1_epi8('c');
  const __m128i chiocciola = _mm_set1_epi8('@');
  const __m128i trattino_basso = _mm_set1_epi8('_');
  const __m128i sotto_capi = _mm_set1_epi8(static_cast<char>(0xBF));
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    // Signed comparisons: bytes from 0x80 up are negative, so never digits
    // or letters.
    const __m128i cifra = _mm_and_si128(_mm_cmpgt_epi8(v, sotto), _mm_cmpgt_epi8(sopra, v));
    const __m128i minuscolo = _mm_or_si128(v, bit_minuscola);
    const __m128i lettera = _mm_cmplt_epi8(_mm_add_epi8(minuscolo, base_lettere), limite_lettere);
    const int spostamento = 16 * k;
    auto maschera = [spostamento](__m128i x) {
      return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(x))) << spostamento;
    };
    m.cifre |= maschera(cifra);
    m.alti |= maschera(v);
    m.c |= maschera(_mm_cmpeq_epi8(minuscolo, ci));
    m.chiocciole |= maschera(_mm_cmpeq_epi8(v, chiocciola));
    const __m128i alnum = _mm_or_si128(lettera, cifra);
    m.alnum |= maschera(alnum);
    m.parola |= maschera(_mm_or_si128(alnum, _mm_cmpeq_epi8(v, trattino_basso)));
    // 0xC0 and above: signed, -64 to -1.
    m.capi |= maschera(_mm_and_si128(_mm_cmpgt_epi8(v, sotto_capi), _mm_cmplt_epi8(v, _mm_setzero_si128())));
    m.f_spazio_punto |= maschera(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(minuscolo, _mm_set1_epi8('f')),
                                                           _mm_cmpeq_epi8(minuscolo, _mm_set1_epi8(' '))),
                                              _mm_cmpeq_epi8(minuscolo, _mm_set1_epi8('.'))));
    m.o |= maschera(_mm_cmpeq_epi8(minuscolo, _mm_set1_epi8('o')));
    m.d |= maschera(_mm_cmpeq_epi8(minuscolo, _mm_set1_epi8('d')));
  }
  return m;
#else
  return classifica_byte_per_byte(p);
#endif
}

[[maybe_unused]] inline CifreAlti cifre_alti_sse2(const unsigned char* p) {
#if defined(__SSE2__)
  const Blocco m = classifica_sse2(p);
  return {m.cifre, m.alti};
#else
  return cifre_alti_byte_per_byte(p);
#endif
}

#if defined(__x86_64__)
// The same 32 bytes a step. A digit is a byte that '0' + 0x80 moves into
// the ten lowest signed values (one addition and one comparison), a letter
// likewise after its case bit is set, and a byte from 0xC0 up one whose top
// two bits are set (the byte added to itself moves bit 6 up to the sign).
__attribute__((target("avx2"))) inline std::uint64_t unisci(__m256i basso, __m256i alto) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(basso))) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(alto))) << 32;
}

__attribute__((target("avx2"))) inline __m256i cifre_avx2(__m256i v) {
  const __m256i base_cifre = _mm256_set1_epi8(static_cast<char>(128 - '0'));
  const __m256i limite_cifre = _mm256_set1_epi8(static_cast<char>(-128 + 10));
  return _mm256_cmpgt_epi8(limite_cifre, _mm256_add_epi8(v, base_cifre));
}

// The lower-cased bytes that are "f", space or ".".
__attribute__((target("avx2"))) inline __m256i f_spazio_punto_avx2(__m256i minuscolo) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(minuscolo, _mm256_set1_epi8('f')),
                                         _mm256_cmpeq_epi8(minuscolo, _mm256_set1_epi8(' '))),
                         _mm256_cmpeq_epi8(minuscolo, _mm256_set1_epi8('.')));
}

__attribute__((target("avx2"))) inline Blocco classifica_avx2(const unsigned char* p) {
  const __m256i bit_minuscola = _mm256_set1_epi8(0x20);
  const __m256i base_lettere = _mm256_set1_epi8(static_cast<char>(128 - 'a'));
  const __m256i limite_lettere = _mm256_set1_epi8(static_cast<char>(-128 + 26));
  const __m256i ci = _mm256_set1_epi8('c');
  const __m256i chiocciola = _mm256_set1_epi8('@');
  const __m256i trattino_basso = _mm256_set1_epi8('_');
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i cifra0 = cifre_avx2(v0);
  const __m256i cifra1 = cifre_avx2(v1);
  const __m256i minuscolo0 = _mm256_or_si256(v0, bit_minuscola);
  const __m256i minuscolo1 = _mm256_or_si256(v1, bit_minuscola);
  const __m256i alnum0 =
      _mm256_or_si256(cifra0, _mm256_cmpgt_epi8(limite_lettere, _mm256_add_epi8(minuscolo0, base_lettere)));
  const __m256i alnum1 =
      _mm256_or_si256(cifra1, _mm256_cmpgt_epi8(limite_lettere, _mm256_add_epi8(minuscolo1, base_lettere)));
  Blocco m;
  m.cifre = unisci(cifra0, cifra1);
  m.alti = unisci(v0, v1);
  m.c = unisci(_mm256_cmpeq_epi8(minuscolo0, ci), _mm256_cmpeq_epi8(minuscolo1, ci));
  m.alnum = unisci(alnum0, alnum1);
  m.parola = m.alnum | unisci(_mm256_cmpeq_epi8(v0, trattino_basso), _mm256_cmpeq_epi8(v1, trattino_basso));
  m.capi = unisci(_mm256_and_si256(v0, _mm256_add_epi8(v0, v0)), _mm256_and_si256(v1, _mm256_add_epi8(v1, v1)));
  m.chiocciole = unisci(_mm256_cmpeq_epi8(v0, chiocciola), _mm256_cmpeq_epi8(v1, chiocciola));
  m.f_spazio_punto = unisci(f_spazio_punto_avx2(minuscolo0), f_spazio_punto_avx2(minuscolo1));
  const __m256i o = _mm256_set1_epi8('o');
  const __m256i d = _mm256_set1_epi8('d');
  m.o = unisci(_mm256_cmpeq_epi8(minuscolo0, o), _mm256_cmpeq_epi8(minuscolo1, o));
  m.d = unisci(_mm256_cmpeq_epi8(minuscolo0, d), _mm256_cmpeq_epi8(minuscolo1, d));
  return m;
}

__attribute__((target("avx2"))) inline CifreAlti cifre_alti_avx2(const unsigned char* p) {
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return {unisci(cifre_avx2(v0), cifre_avx2(v1)), unisci(v0, v1)};
}
#endif

// Bits k of `c` such that bits k…k+5 are set, `d` (the next block's mask)
// continuing `c` past bit 63: pairs, then pairs two and four further on.
inline std::uint64_t sei_di_fila(std::uint64_t c, std::uint64_t d) {
  const std::uint64_t coppie = c & ((c >> 1) | (d << 63));
  const std::uint64_t coppie_dopo = d & (d >> 1);
  return coppie & ((coppie >> 2) | (coppie_dopo << 62)) & ((coppie >> 4) | (coppie_dopo << 60));
}

// Bits k of `c` such that bits k…k+4 are set and k+5 is not, `d` continuing
// `c` as above (bit k-1 is the caller's).
inline std::uint64_t cinque_di_fila(std::uint64_t c, std::uint64_t d) {
  const std::uint64_t coppie = c & ((c >> 1) | (d << 63));
  const std::uint64_t coppie_dopo = d & (d >> 1);
  return coppie & ((coppie >> 2) | (coppie_dopo << 62)) & ((c >> 4) | (d << 60)) & ~((c >> 5) | (d << 59));
}

// The blocks are read in order; when the last byte of a block may be part
// of a phone number or a postal code (a digit or a byte from 0x80 up), the
// next block's digits and bytes from 0x80 up are read too (six digits or five
// may cross into it). Each rule follows its own search's steps over the
// masks:
// - phone: the first byte p at or after the end of the last stretch read
//   where six bytes in a row are digits or from 0x80 up, its stretch read by
//   tratto_telefono, again from that stretch's end (corrispondenze_telefono),
//   each match then judged by telefono_tenuto (telefoni_tenuti);
// - postal code: runs of exactly five ASCII digits (corrispondenze_cap),
//   judged in order by one ContestoCap (cap_tenuti);
// - e-mail: every "@" at or after the point the matcher has reached
//   (email::corrispondenze finds the same "@" with memchr);
// - labels: every "c" after no ASCII letter or digit (spans_annunciati);
// - runs of word characters, when asked for: text::WordRunBlocks, fed the
//   block's masks.
template <Blocco (*classifica)(const unsigned char*), CifreAlti (*cifre_alti)(const unsigned char*)>
[[gnu::always_inline]] inline Passata passata_con(text::ValidUtf8 valido, LunghezzeParole lunghezze) {
  const std::string_view t = valido.bytes();
  const auto* const p = reinterpret_cast<const unsigned char*>(t.data());
  const std::size_t n = t.size();
  Passata out;
  email::Ricerca email(t);
  RicercaEtichette etichette(t);
  std::size_t pos_telefono = 0;     // no phone stretch starts before this
  std::size_t fine_precedente = 0;  // the end of the last phone stretch read
  std::uint64_t prima_cap = 0;      // bit 0: the byte before the block is a digit
  std::uint64_t prima_alnum = 0;    // bit 0: the byte before the block is an ASCII letter or digit
  std::vector<text::Match> stretto;  // the matches of one phone stretch, before their context test
  contesto::ContestoCap contesto_cap(t);
  const bool con_parole = lunghezze.minimo > 0;
  text::WordRunBlocks parole(valido, lunghezze.minimo);
  out.parole_lette = lunghezze;
  // Room for the usual count of each list at once (a text of 4 KB of prose
  // holds about 45 runs of 11 bytes or more and a few of each code), so that
  // a short text takes one block per list instead of one per doubling; long
  // texts grow from there.
  {
    constexpr std::size_t TETTO = std::size_t{1} << 16;
    if (con_parole) out.parole.reserve(std::min(n / 64 + 8, TETTO));
    if (n >= 1024) {
      const std::size_t pochi = std::min(n / 512 + 4, TETTO);
      out.telefoni.reserve(pochi);
      out.cap.reserve(pochi);
      out.indirizzi.reserve(pochi);
    }
    stretto.reserve(4);
  }
  // The last block, shorter than 64 bytes, is read from a copy padded with
  // zeros (no mask holds a zero byte).
  unsigned char coda[64] = {};
  const std::size_t interi = n - n % 64;
  if (interi < n) std::memcpy(coda, p + interi, n - interi);
  const unsigned char* const ultimo = coda;

  for (std::size_t o = 0; o < n; o += 64) {
    const Blocco questo = classifica(o < interi ? p + o : ultimo);
    const std::uint64_t possibili = questo.cifre | questo.alti;
    CifreAlti dopo{};
    if ((possibili >> 63) != 0 && o + 64 < n) dopo = cifre_alti(o + 64 < interi ? p + o + 64 : ultimo);

    // Phone.
    if (possibili != 0 && pos_telefono < o + 64) {
      // Six in a row can reach into the next block only when the last byte
      // of this one may be in a match; otherwise 64 bits are enough.
      std::uint64_t sei;
      if ((possibili >> 63) == 0) {
        const std::uint64_t coppie = possibili & (possibili >> 1);
        sei = coppie & (coppie >> 2) & (coppie >> 4);
      } else {
        sei = sei_di_fila(possibili, dopo.cifre | dopo.alti);
      }
      if (pos_telefono > o) sei &= ~std::uint64_t{0} << (pos_telefono - o);
      while (sei != 0) {
        const std::size_t inizio = o + static_cast<std::size_t>(std::countr_zero(sei));
        stretto.clear();
        fine_precedente = tratto_telefono(valido, inizio, fine_precedente, stretto);
        for (const text::Match& m : stretto)
          if (telefono_tenuto(t, m)) out.telefoni.push_back(m);
        pos_telefono = fine_precedente;
        if (pos_telefono >= o + 64) break;
        sei &= ~std::uint64_t{0} << (pos_telefono - o);
      }
    }

    // Postal code: bits k…k+4 set, k-1 and k+5 not.
    if (questo.cifre != 0) {
      // Likewise only a digit in the last byte lets a run reach the next block.
      const std::uint64_t d = questo.cifre;
      std::uint64_t cinque;
      if ((d >> 63) == 0) {
        const std::uint64_t coppie = d & (d >> 1);
        cinque = coppie & (coppie >> 2) & (d >> 4) & ~(d >> 5);
      } else {
        cinque = cinque_di_fila(d, dopo.cifre);
      }
      cinque &= ~((d << 1) | prima_cap);
      for (std::uint64_t inizi = cinque; inizi != 0; inizi &= inizi - 1) {
        const std::size_t i = o + static_cast<std::size_t>(std::countr_zero(inizi));
        if (cinque_isolate(valido, i) && contesto_cap.sembra_un_cap(i, i + 5)) out.cap.push_back({i, i + 5});
      }
    }
    prima_cap = questo.cifre >> 63;

    // E-mail.
    for (std::uint64_t a = questo.chiocciole; a != 0; a &= a - 1) {
      const std::size_t i = o + static_cast<std::size_t>(std::countr_zero(a));
      if (i >= email.da()) email.chiocciola(i, out.indirizzi);
    }

    // Labels. Whether the bytes after a free "c" can go on as a label is
    // read from the masks for the first 62 bytes of a whole block (their
    // next two bytes lie in it), byte by byte for the last two and for
    // every byte of the last block when it is padded: most free "c" are
    // then passed over without a branch each.
    {
      constexpr std::uint64_t PRIMI_62 = ~std::uint64_t{0} >> 2;
      const bool intero = o + 64 <= n;
      const std::uint64_t libere = questo.c & ~((questo.alnum << 1) | prima_alnum);
      std::uint64_t seguite =
          intero ? libere & PRIMI_62 & ((questo.f_spazio_punto >> 1) | ((questo.o >> 1) & (questo.d >> 2))) : 0;
      for (std::uint64_t s = intero ? libere & ~PRIMI_62 : libere; s != 0; s &= s - 1) {
        const int k = std::countr_zero(s);
        if (seguito_come_etichetta(p, n, o + static_cast<std::size_t>(k))) seguite |= std::uint64_t{1} << k;
      }
      for (; seguite != 0; seguite &= seguite - 1) etichette.c_libera(o + static_cast<std::size_t>(std::countr_zero(seguite)));
    }
    prima_alnum = questo.alnum >> 63;

    // Runs of word characters.
    if (con_parole)
      parole.block(o, questo.parola, questo.capi, [&](const text::WordRun& r) {
        if (r.end - r.start <= lunghezze.massimo) out.parole.push_back(r);
      });

  }
  out.annunciati = etichette.spans();
  return out;
}

}  // namespace

namespace {

Passata passata_byte_per_byte(text::ValidUtf8 valido, LunghezzeParole l) {
  return passata_con<classifica_byte_per_byte, cifre_alti_byte_per_byte>(valido, l);
}

#if defined(__SSE2__)
Passata passata_sse2(text::ValidUtf8 valido, LunghezzeParole l) { return passata_con<classifica_sse2, cifre_alti_sse2>(valido, l); }
#endif

#if defined(__x86_64__)
__attribute__((target("avx2"))) Passata passata_avx2(text::ValidUtf8 valido, LunghezzeParole l) {
  return passata_con<classifica_avx2, cifre_alti_avx2>(valido, l);
}
#endif

}  // namespace

Passata passata_in(text::BlockSteps forma, text::ValidUtf8 valido, LunghezzeParole lunghezze) {
  if (!text::block_steps_available(forma)) forma = text::BlockSteps::ByteByByte;
  switch (forma) {
#if defined(__x86_64__)
    case text::BlockSteps::ThirtyTwo: return passata_avx2(valido, lunghezze);
#endif
#if defined(__SSE2__)
    case text::BlockSteps::Sixteen: return passata_sse2(valido, lunghezze);
#endif
    default: return passata_byte_per_byte(valido, lunghezze);
  }
}

Passata passata(text::ValidUtf8 valido, LunghezzeParole lunghezze) {
  return passata_in(text::widest_block_steps(), valido, lunghezze);
}

}  // namespace karvelon::detection
