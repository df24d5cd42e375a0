// Reading the usual request line in one pass, in place: no tree, no copy of
// a text without escapes. Anything unusual is left to leggi_richiesta.
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/text/block_steps.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace karvelon::protocollo {

namespace {

using text::BlockSteps;

enum Campo : std::size_t { VERSIONE, OPERAZIONE, TESTO, MAPPING_ID, CORRELATION_ID, NUMERO_CAMPI };

constexpr std::array<std::string_view, NUMERO_CAMPI> CHIAVI = {
    "protocolVersion", "operazione", "testo", "mappingId", "correlationId"};

bool spazio_json(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether the byte ends a run of plain string bytes: a quotation mark, a
// backslash or a control character.
bool speciale(char c) {
  return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
}

// The blocks of plain bytes from `q` on: where the first special byte is, or
// where fewer bytes than a block are left (the caller goes on byte by byte).
// With COPIA each block read is also stored at `o` onwards (a block that
// holds a special byte too, in full), so `o` needs room for as many bytes as
// are left in `t` after `q`; without, `o` is not used (it may be null).
#if defined(__SSE2__)
template <bool COPIA>
std::size_t semplici_sse2(std::string_view t, std::size_t q, char* o) {
  const __m128i massimo_controllo = _mm_set1_epi8(0x1F);
  const __m128i virgolette = _mm_set1_epi8('"');
  const __m128i barra = _mm_set1_epi8('\\');
  while (q + 16 <= t.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + q));
    if constexpr (COPIA) _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
    const __m128i controllo = _mm_cmpeq_epi8(_mm_max_epu8(v, massimo_controllo), massimo_controllo);
    const __m128i trovati =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, virgolette), _mm_cmpeq_epi8(v, barra)), controllo);
    if (const int m = _mm_movemask_epi8(trovati); m != 0) {
      return q + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(m)));
    }
    q += 16;
    if constexpr (COPIA) o += 16;
  }
  return q;
}
#endif

#if defined(__x86_64__)
template <bool COPIA>
__attribute__((target("avx2"))) std::size_t semplici_avx2(std::string_view t, std::size_t q, char* o) {
  const __m256i massimo_controllo = _mm256_set1_epi8(0x1F);
  const __m256i virgolette = _mm256_set1_epi8('"');
  const __m256i barra = _mm256_set1_epi8('\\');
  while (q + 32 <= t.size()) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.data() + q));
    if constexpr (COPIA) _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), v);
    const __m256i controllo =
        _mm256_cmpeq_epi8(_mm256_max_epu8(v, massimo_controllo), massimo_controllo);
    const __m256i trovati = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, virgolette), _mm256_cmpeq_epi8(v, barra)), controllo);
    if (const auto m = static_cast<unsigned>(_mm256_movemask_epi8(trovati)); m != 0) {
      return q + static_cast<std::size_t>(__builtin_ctz(m));
    }
    q += 32;
    if constexpr (COPIA) o += 32;
  }
  return q;
}
#endif

template <BlockSteps PASSI, bool COPIA>
std::size_t semplici(std::string_view t, std::size_t q, char* o) {
#if defined(__x86_64__)
  if constexpr (PASSI == BlockSteps::ThirtyTwo) return semplici_avx2<COPIA>(t, q, o);
#endif
#if defined(__SSE2__)
  if constexpr (PASSI == BlockSteps::Sixteen) return semplici_sse2<COPIA>(t, q, o);
#endif
  (void)t;
  (void)o;
  return q;
}

// Position of the first special byte at or after `da`, or the text's size.
template <BlockSteps PASSI>
std::size_t prossimo_speciale(std::string_view t, std::size_t da) {
  da = semplici<PASSI, false>(t, da, nullptr);
  while (da < t.size() && !speciale(t[da])) ++da;
  return da;
}

// The character a two-character escape stands for; 0 for \u and the rest.
char sostituto(char c) {
  switch (c) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    default: return 0;
  }
}

// Decodes the string that starts at `da` (after its opening quotation mark)
// and whose first special byte is at `p` into `out`, and moves `p` past its
// closing quotation mark. False
// on a \u escape, an unknown escape, a control character or a missing end:
// the general reader decides those.
template <BlockSteps PASSI>
bool decodifica(std::string_view t, std::size_t da, std::size_t& p, std::string& out, bool& barra) {
  const std::size_t inizio = p - da;  // plain bytes before the first special one
  bool riuscita = false;
  // Each byte read gives at most one byte, so the rest of the line bounds
  // the result, and every block stored (at o + n for the bytes from q, with
  // n <= q - da) stays inside it.
  out.resize_and_overwrite(t.size() - da, [&](char* o, std::size_t) {
    std::size_t q = p;
    std::size_t n = inizio;
    std::memcpy(o, t.data() + da, inizio);
    for (;;) {
      // At q: a special byte, or the end.
      if (q >= t.size()) return std::size_t{0};
      if (t[q] == '"') {
        riuscita = true;
        p = q + 1;
        return n;
      }
      if (t[q] != '\\' || q + 1 >= t.size()) return std::size_t{0};
      const char c = sostituto(t[q + 1]);
      if (c == 0) return std::size_t{0};
      barra = barra || c == '/';
      o[n++] = c;
      q += 2;
      // Plain bytes up to the next special one.
      const std::size_t dopo = semplici<PASSI, true>(t, q, o + n);
      n += dopo - q;
      q = dopo;
      while (q < t.size() && !speciale(t[q])) o[n++] = t[q++];
    }
  });
  return riuscita;
}

template <BlockSteps PASSI>
class Lettore {
 public:
  Lettore(text::ValidUtf8 riga, std::string& decodificato)
      : riga_(riga), t_(riga.bytes()), decodificato_(decodificato) {}

  std::optional<RichiestaVista> leggi() {
    RichiestaVista r;
    std::array<bool, NUMERO_CAMPI> visto{};
    spazi();
    if (!prendi('{')) return std::nullopt;
    for (;;) {
      spazi();
      if (!prendi('"')) return std::nullopt;
      const auto chiave = stringa_semplice();
      if (!chiave) return std::nullopt;
      std::size_t campo = 0;
      while (campo < NUMERO_CAMPI && CHIAVI[campo] != *chiave) ++campo;
      if (campo == NUMERO_CAMPI || visto[campo]) return std::nullopt;
      visto[campo] = true;
      spazi();
      if (!prendi(':')) return std::nullopt;
      spazi();
      if (!valore(r, static_cast<Campo>(campo))) return std::nullopt;
      spazi();
      if (prendi(',')) continue;
      if (!prendi('}')) return std::nullopt;
      break;
    }
    spazi();
    if (p_ != t_.size() || !visto[OPERAZIONE]) return std::nullopt;
    return r;
  }

 private:
  void spazi() {
    while (p_ < t_.size() && spazio_json(t_[p_])) ++p_;
  }

  bool prendi(char c) {
    if (p_ >= t_.size() || t_[p_] != c) return false;
    ++p_;
    return true;
  }

  bool null() {
    if (t_.substr(p_, 4) != "null") return false;
    p_ += 4;
    return true;
  }

  // After the opening quotation mark: the bytes up to the closing one, when
  // there is no escape and no control character.
  std::optional<std::string_view> stringa_semplice() {
    const std::size_t fine = prossimo_speciale<PASSI>(t_, p_);
    if (fine >= t_.size() || t_[fine] != '"') return std::nullopt;
    const std::string_view s = t_.substr(p_, fine - p_);
    p_ = fine + 1;
    return s;
  }

  // After the opening quotation mark: the decoded text into `r`, checked
  // text either way. Without escapes it is a view into the line, cut at
  // ASCII bytes and so on character boundaries; decoded, it joins pieces of
  // the line cut at such bytes and the ASCII bytes the escapes stand for (a
  // \u escape, which could stand for anything, is left to the general
  // reader).
  bool testo(RichiestaVista& r) {
    const std::size_t fine = prossimo_speciale<PASSI>(t_, p_);
    if (fine < t_.size() && t_[fine] == '"') {
      const text::ValidUtf8 s = riga_.substr(p_, fine);
      p_ = fine + 1;
      r.testo = s.bytes();
      r.testo_verificato = s;
      r.testo_json = s.bytes();
      return true;
    }
    const std::size_t da = p_;
    p_ = fine;
    bool barra = false;  // a "\/", which the writer would write as "/"
    if (!decodifica<PASSI>(t_, da, p_, decodificato_, barra)) return false;
    r.testo = std::string_view(decodificato_);
    r.testo_verificato = riga_.joined(decodificato_);
    if (!barra) r.testo_json = t_.substr(da, p_ - 1 - da);
    return true;
  }

  // An integer from 0 to 4294967295: no sign, no leading zero, no fraction,
  // no exponent.
  std::optional<std::uint32_t> intero() {
    const std::size_t inizio = p_;
    std::uint64_t n = 0;
    while (p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9' && p_ - inizio < 11) {
      n = n * 10 + static_cast<std::uint64_t>(t_[p_] - '0');
      ++p_;
    }
    const std::size_t cifre = p_ - inizio;
    if (cifre == 0 || cifre > 10 || (cifre > 1 && t_[inizio] == '0')) return std::nullopt;
    if (p_ < t_.size() && (t_[p_] == '.' || t_[p_] == 'e' || t_[p_] == 'E')) return std::nullopt;
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(n);
  }

  bool valore(RichiestaVista& r, Campo campo) {
    switch (campo) {
      case VERSIONE: {
        if (null()) return true;
        const auto n = intero();
        if (!n) return false;
        r.protocol_version = *n;
        return true;
      }
      case OPERAZIONE: {
        if (!prendi('"')) return false;
        const auto s = stringa_semplice();
        if (!s) return false;
        r.operazione = *s;
        return true;
      }
      case TESTO: {
        if (null()) return true;
        if (!prendi('"')) return false;
        return testo(r);
      }
      case MAPPING_ID:
      case CORRELATION_ID: {
        if (null()) return true;
        if (!prendi('"')) return false;
        const auto s = stringa_semplice();
        if (!s) return false;
        (campo == MAPPING_ID ? r.mapping_id : r.correlation_id) = *s;
        return true;
      }
      case NUMERO_CAMPI:
        break;
    }
    return false;
  }

  text::ValidUtf8 riga_;
  std::string_view t_;
  std::string& decodificato_;
  std::size_t p_ = 0;
};

}  // namespace

std::optional<RichiestaVista> leggi_richiesta_rapida(text::ValidUtf8 riga,
                                                     std::string& decodificato) {
  return leggi_richiesta_rapida_in(text::widest_block_steps(), riga, decodificato);
}

std::optional<RichiestaVista> leggi_richiesta_rapida_in(BlockSteps passi, text::ValidUtf8 riga,
                                                        std::string& decodificato) {
  if (!text::block_steps_available(passi)) passi = BlockSteps::ByteByByte;
  switch (passi) {
    case BlockSteps::ThirtyTwo: return Lettore<BlockSteps::ThirtyTwo>(riga, decodificato).leggi();
    case BlockSteps::Sixteen: return Lettore<BlockSteps::Sixteen>(riga, decodificato).leggi();
    case BlockSteps::ByteByByte: break;
  }
  return Lettore<BlockSteps::ByteByByte>(riga, decodificato).leggi();
}

RichiestaVista vista(const Richiesta& richiesta) {
  return RichiestaVista{.protocol_version = richiesta.protocol_version,
                        .operazione = richiesta.operazione,
                        .testo = richiesta.testo,
                        .testo_verificato = std::nullopt,
                        .testo_json = std::nullopt,
                        .mapping_id = richiesta.mapping_id,
                        .correlation_id = richiesta.correlation_id};
}

}  // namespace karvelon::protocollo
