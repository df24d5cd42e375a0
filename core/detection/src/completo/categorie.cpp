#include "completo/categorie.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>

#include "annunciati.hpp"
#include "rules/telefono.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace karvelon::detection::completo {

namespace {

// Whether a colon lies at `fine`, the end of the word that begins at `p`, or,
// after a space or full stop there, before p + 9: where an IPv6 address
// that begins with that word has its first colon (a group of up to four
// digits with three separators inside, and one before the colon).
bool due_punti_vicini(std::string_view t, std::size_t p, std::size_t fine) {
  if (fine >= t.size()) return false;
  if (t[fine] == ':') return true;
  if (t[fine] != ' ' && t[fine] != '.') return false;
  const std::size_t fino = std::min(t.size(), p + 9);
  for (std::size_t k = fine + 1; k < fino; ++k)
    if (t[k] == ':') return true;
  return false;
}

enum : unsigned char { INDIRIZZO = 1, DATA = 2, MAIUSCOLA = 4, TESSERA = 8, IP = 16, CINQUE_OTTO = 32 };

// Which rules can begin with a byte: one look-up per word.
const std::array<unsigned char, 256>& regole_del_byte() {
  static const auto regole_per_byte = [] {
    std::array<unsigned char, 256> tabella{};
    for (std::string_view tipo : tipi_di_strada()) tabella[static_cast<unsigned char>(tipo[0])] |= INDIRIZZO;
    for (char c = 'a'; c <= 'z'; ++c)
      if (tabella[static_cast<unsigned char>(c)] & INDIRIZZO) tabella[static_cast<unsigned char>(c - 'a' + 'A')] |= INDIRIZZO;
    for (char c : std::string_view("nNdD")) tabella[static_cast<unsigned char>(c)] |= DATA;
    for (char c = 'A'; c <= 'Z'; ++c) tabella[static_cast<unsigned char>(c)] |= MAIUSCOLA;
    for (char c : std::string_view("8B")) tabella[static_cast<unsigned char>(c)] |= TESSERA;
    for (char c : std::string_view("0123456789abcdefABCDEFOIlS")) tabella[static_cast<unsigned char>(c)] |= IP;
    // (A plate that opens with a letter read as 5 or 8.)
    for (char c : std::string_view("58")) tabella[static_cast<unsigned char>(c)] |= CINQUE_OTTO;
    return tabella;
  }();
  return regole_per_byte;
}

// Which of those rules the first two bytes still allow (every other bit
// kept): an address needs the second letter of a street type of its
// initial, or a space or full stop there; an announced date "nat", "data"
// or "d." (a, A, a space or a full stop second). No second byte (the end of
// the text) allows neither. Most words stop here.
const std::array<std::array<unsigned char, 256>, 256>& regole_della_coppia() {
  static const auto regole_per_coppia = [] {
    std::array<std::array<unsigned char, 256>, 256> tabella{};
    for (int a = 0; a < 256; ++a)
      for (int b = 0; b < 256; ++b) {
        const char prima = static_cast<char>(a), seconda = static_cast<char>(b);
        unsigned char regole = regole_del_byte()[static_cast<std::size_t>(a)];
        const bool separatore = b == ' ' || b == '.';
        if (!separatore && !seconda_di_un_tipo(prima, seconda)) regole &= static_cast<unsigned char>(~INDIRIZZO);
        if (!separatore && b != 'a' && b != 'A') regole &= static_cast<unsigned char>(~DATA);
        tabella[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)] = regole;
      }
    return tabella;
  }();
  return regole_per_coppia;
}

}  // namespace

Posti Posti::parola_per_parola(text::ValidUtf8 testo, ParoleLunghe* parole) {
  Posti posti;
  auto& [indirizzo, data_nascita, maiuscole, targa, tessera, ip] = posti;
  const std::string_view t = testo.bytes();
  std::vector<std::size_t> ip_parole;
  CifraVicina cifre_indirizzo(t, true), cifre_data(t), cifre_maiuscole(t);
  ByteVicino colon(t, ':'), punti(t, '.');
  const auto& regole_per_coppia = regole_della_coppia();
  // (The run by reference and the fields read once: a copy of it through
  // the stack cost more than the look-ups below.)
  const bool lunghe = parole != nullptr;
  text::for_each_word_run(testo, 1, [&](const text::WordRun& run) {
    const std::size_t p = run.start;
    const text::WordRun r{p, run.end};
    if (lunghe && r.end - p >= 11) raccogli_parola_lunga(t, r, *parole);
    // (The byte 0 as second stands for the end: it allows neither.)
    const unsigned char seconda = p + 1 < t.size() ? static_cast<unsigned char>(t[p + 1]) : 0;
    const unsigned char regole = regole_per_coppia[static_cast<unsigned char>(t[p])][seconda];
    if (regole == 0) return;
    if ((regole & INDIRIZZO) && forse_indirizzo(t, p, cifre_indirizzo)) indirizzo.push_back(p);
    if ((regole & DATA) && forse_data_nascita(t, p, cifre_data)) data_nascita.push_back(p);
    // (maiuscola_e_cifra: a digit among the twelve bytes after the capital.)
    if ((regole & MAIUSCOLA) && cifre_maiuscole.entro(p + 1, 11)) {
      maiuscole.push_back(p);
      targa.push_back(p);
    } else if ((t[p] == '5' || t[p] == '8') && forse_targa(t, p)) {
      targa.push_back(p);  // a plate opening with a letter read as 5 or 8
    }
    if ((regole & TESSERA) && forse_tessera(t, p)) tessera.push_back(p);
    // An IPv6 address that begins with a word has its first colon right
    // after it, or after the rest of its first group (a space or full stop
    // inside it).
    // An IPv4 address that begins with a look-alike letter has its first
    // number, of three characters at most, as the word.
    // (forse_indirizzo_ip in halves, each after its quick look: an IPv4
    // address has its first full stop within six bytes, an IPv6 address its
    // first colon within eight; due_punti_vicini needs that colon too unless
    // the word ends at one.)
    if (regole & IP) {
      const bool due_punti = colon.entro(p, 8);
      if ((cifra_ascii(t[p]) || (cifra_letta(t[p]) >= 0 && r.end - p <= 3) ||
           ((due_punti || (r.end < t.size() && t[r.end] == ':')) && due_punti_vicini(t, p, r.end))) &&
          ((punti.entro(p + 1, 5) && forse_ipv4(t, p)) || (due_punti && forse_ipv6(t, p))))
        ip_parole.push_back(p);
    }
  });
  const std::vector<std::size_t> due_punti = inizi_con_due_punti(t);
  ip.resize(ip_parole.size() + due_punti.size());
  std::merge(ip_parole.begin(), ip_parole.end(), due_punti.begin(), due_punti.end(), ip.begin());
  if (lunghe) {
    raccogli_cifre(testo, *parole);
    // Every "c" or "C" after no ASCII letter or digit that may open a label,
    // byte by byte.
    const auto* const p = reinterpret_cast<const unsigned char*>(t.data());
    for (std::size_t s = 0; s < t.size(); ++s)
      if ((p[s] | 0x20) == 'c' && (s == 0 || !(lettera_ascii(t[s - 1]) || cifra_ascii(t[s - 1]))) &&
          seguito_come_etichetta(p, t.size(), s))
        parole->c_libere.push_back(s);
    for (std::size_t k = 0; k < t.size(); ++k)
      if (t[k] == ']' || t[k] == ')' || t[k] == '}') parole->chiuse.push_back(k);
    parole->telefoni = corrispondenze_telefono(testo);
    parole->posti_raccolti = true;
  }
  return posti;
}

namespace {

// Bytes [pos, pos + 64) of a text as the walk over word starts sees them,
// one bit a byte (bytes past the end are none of these).
struct Blocco {
  std::uint64_t parola = 0;  // ASCII letters, digits and "_"
  std::uint64_t alti = 0;    // from 0x80 up
  std::uint64_t cifre = 0;   // ASCII digits
  std::uint64_t due_punti = 0;
  std::uint64_t punti = 0;
  std::uint64_t iniziali = 0;        // from 0xC0 up (the first bytes of characters outside ASCII)
  std::uint64_t c = 0;               // "c" and "C" (where a label may begin)
  std::uint64_t chiuse = 0;          // "]", ")" and "}"
  std::uint64_t trattini_bassi = 0;  // "_"
};

// The bytes of a block, or of the text's last bytes with zeros after them.
const unsigned char* byte_del_blocco(std::string_view t, std::size_t pos, unsigned char (&coda)[64]) {
  if (pos + 64 <= t.size()) return reinterpret_cast<const unsigned char*>(t.data()) + pos;
  std::memset(coda, 0, sizeof coda);
  std::memcpy(coda, t.data() + pos, t.size() - pos);
  return coda;
}

// Byte by byte: the reference the wider forms are held to.
Blocco classifica_byte(std::string_view t, std::size_t pos) {
  Blocco b;
  if (pos >= t.size()) return b;
  unsigned char coda[64];
  const unsigned char* x = byte_del_blocco(t, pos, coda);
  for (int k = 0; k < 64; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << k;
    const char c = static_cast<char>(x[k]);
    if (parola_ascii(c)) b.parola |= bit;
    if (x[k] >= 0x80) b.alti |= bit;
    if (x[k] >= 0xC0) b.iniziali |= bit;
    if (cifra_ascii(c)) b.cifre |= bit;
    if (c == ':') b.due_punti |= bit;
    if (c == '.') b.punti |= bit;
    if (c == 'c' || c == 'C') b.c |= bit;
    if (c == '_') b.trattini_bassi |= bit;
    if (c == ']' || c == ')' || c == '}') b.chiuse |= bit;
  }
  return b;
}

#if defined(__SSE2__)
// Sixteen bytes a step.
Blocco classifica_sse2(std::string_view t, std::size_t pos) {
  Blocco b;
  if (pos >= t.size()) return b;
  alignas(16) unsigned char coda[64];
  const unsigned char* x = byte_del_blocco(t, pos, coda);
  const __m128i sotto_cifre = _mm_set1_epi8('0' - 1), sopra_cifre = _mm_set1_epi8('9' + 1);
  const __m128i sotto_lettere = _mm_set1_epi8('a' - 1), sopra_lettere = _mm_set1_epi8('z' + 1);
  const __m128i minuscola = _mm_set1_epi8(0x20), trattino_basso = _mm_set1_epi8('_');
  const __m128i colon = _mm_set1_epi8(':'), punto = _mm_set1_epi8('.');
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 16 * k));
    // Signed comparisons: bytes from 0x80 up are negative, so in no range.
    const __m128i cifra = _mm_and_si128(_mm_cmpgt_epi8(v, sotto_cifre), _mm_cmpgt_epi8(sopra_cifre, v));
    const __m128i v_minuscola = _mm_or_si128(v, minuscola);  // A-Z to a-z; no other byte lands there
    const __m128i lettera = _mm_and_si128(_mm_cmpgt_epi8(v_minuscola, sotto_lettere), _mm_cmpgt_epi8(sopra_lettere, v_minuscola));
    const __m128i sottolineato = _mm_cmpeq_epi8(v, trattino_basso);
    const __m128i parola = _mm_or_si128(_mm_or_si128(cifra, lettera), sottolineato);
    const auto maschera = [](__m128i m) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(m))); };
    b.parola |= maschera(parola) << (16 * k);
    b.alti |= maschera(v) << (16 * k);
    // (Signed: from 0xC0 up above -65, and so is ASCII, which the top bit
    // leaves out.)
    b.iniziali |= maschera(_mm_and_si128(v, _mm_cmpgt_epi8(v, _mm_set1_epi8(-65)))) << (16 * k);
    b.cifre |= maschera(cifra) << (16 * k);
    b.due_punti |= maschera(_mm_cmpeq_epi8(v, colon)) << (16 * k);
    b.punti |= maschera(_mm_cmpeq_epi8(v, punto)) << (16 * k);
    b.c |= maschera(_mm_cmpeq_epi8(v_minuscola, _mm_set1_epi8('c'))) << (16 * k);
    b.trattini_bassi |= maschera(sottolineato) << (16 * k);
    b.chiuse |= maschera(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(']')), _mm_cmpeq_epi8(v, _mm_set1_epi8(')'))),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('}'))))
                << (16 * k);
  }
  return b;
}
#endif

#if defined(__x86_64__)
// One bit a byte from the top bit of each of 32 bytes.
__attribute__((target("avx2"))) inline std::uint64_t maschera_avx2(__m256i m) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m)));
}

// Thirty-two bytes a step (AVX2, where the processor has it).
__attribute__((target("avx2"))) inline Blocco classifica_avx2(std::string_view t, std::size_t pos) {
  Blocco b;
  if (pos >= t.size()) return b;
  alignas(32) unsigned char coda[64];
  const unsigned char* x = byte_del_blocco(t, pos, coda);
  const __m256i sotto_cifre = _mm256_set1_epi8('0' - 1), sopra_cifre = _mm256_set1_epi8('9' + 1);
  const __m256i sotto_lettere = _mm256_set1_epi8('a' - 1), sopra_lettere = _mm256_set1_epi8('z' + 1);
  const __m256i minuscola = _mm256_set1_epi8(0x20), trattino_basso = _mm256_set1_epi8('_');
  const __m256i colon = _mm256_set1_epi8(':'), punto = _mm256_set1_epi8('.');
  for (int k = 0; k < 2; ++k) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 32 * k));
    // Signed comparisons: bytes from 0x80 up are negative, so in no range.
    const __m256i cifra = _mm256_and_si256(_mm256_cmpgt_epi8(v, sotto_cifre), _mm256_cmpgt_epi8(sopra_cifre, v));
    const __m256i v_minuscola = _mm256_or_si256(v, minuscola);
    const __m256i lettera =
        _mm256_and_si256(_mm256_cmpgt_epi8(v_minuscola, sotto_lettere), _mm256_cmpgt_epi8(sopra_lettere, v_minuscola));
    const __m256i sottolineato = _mm256_cmpeq_epi8(v, trattino_basso);
    const __m256i parola = _mm256_or_si256(_mm256_or_si256(cifra, lettera), sottolineato);
    b.parola |= maschera_avx2(parola) << (32 * k);
    b.alti |= maschera_avx2(v) << (32 * k);
    b.iniziali |= maschera_avx2(_mm256_and_si256(v, _mm256_cmpgt_epi8(v, _mm256_set1_epi8(-65)))) << (32 * k);
    b.cifre |= maschera_avx2(cifra) << (32 * k);
    b.due_punti |= maschera_avx2(_mm256_cmpeq_epi8(v, colon)) << (32 * k);
    b.punti |= maschera_avx2(_mm256_cmpeq_epi8(v, punto)) << (32 * k);
    b.c |= maschera_avx2(_mm256_cmpeq_epi8(v_minuscola, _mm256_set1_epi8('c'))) << (32 * k);
    b.trattini_bassi |= maschera_avx2(sottolineato) << (32 * k);
    b.chiuse |= maschera_avx2(_mm256_or_si256(
                    _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(']')), _mm256_cmpeq_epi8(v, _mm256_set1_epi8(')'))),
                    _mm256_cmpeq_epi8(v, _mm256_set1_epi8('}'))))
                << (32 * k);
  }
  return b;
}
#endif

#if defined(__x86_64__)
// Sixty-four bytes in one step (AVX-512 BW, where the processor has it):
// each class straight into a mask register, one bit a byte.
__attribute__((target("avx2,avx512f,avx512bw"))) inline Blocco classifica_avx512(std::string_view t, std::size_t pos) {
  Blocco b;
  if (pos >= t.size()) return b;
  alignas(64) unsigned char coda[64];
  const unsigned char* x = byte_del_blocco(t, pos, coda);
  const __m512i v = _mm512_loadu_si512(x);
  // Unsigned distances: a byte is a digit when it lies at most 9 above "0",
  // a letter when, with 0x20 set (A-Z to a-z; no other byte lands there), at
  // most 25 above "a".
  const __mmask64 cifra = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('0')), _mm512_set1_epi8(9));
  const __m512i v_minuscola = _mm512_or_si512(v, _mm512_set1_epi8(0x20));
  const __mmask64 lettera =
      _mm512_cmple_epu8_mask(_mm512_sub_epi8(v_minuscola, _mm512_set1_epi8('a')), _mm512_set1_epi8(25));
  const __mmask64 sottolineato = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('_'));
  b.parola = cifra | lettera | sottolineato;
  b.alti = _mm512_movepi8_mask(v);
  b.iniziali = _mm512_cmpge_epu8_mask(v, _mm512_set1_epi8(static_cast<char>(0xC0)));
  b.cifre = cifra;
  b.due_punti = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(':'));
  b.punti = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('.'));
  b.c = _mm512_cmpeq_epi8_mask(v_minuscola, _mm512_set1_epi8('c'));
  b.trattini_bassi = sottolineato;
  b.chiuse = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(']')) | _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(')')) |
             _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('}'));
  return b;
}
#endif

// The end of the word (run of the characters \b looks at) that begins at p.
std::size_t fine_parola(std::string_view t, std::size_t p) {
  std::size_t k = p;
  while (k < t.size()) {
    if (static_cast<unsigned char>(t[k]) < 0x80) {
      if (!parola_ascii(t[k])) break;
      ++k;
      continue;
    }
    std::size_t lunghezza = 0;
    if (!text::is_word_character(text::decode_at(t, k, lunghezza))) break;
    k += lunghezza;
  }
  return k;
}

}  // namespace

namespace {

using u128 = unsigned __int128;

// The walk over the word starts by blocks, with the block classification
// `Classifica` built in.
template <Blocco (*Classifica)(std::string_view, std::size_t)>
[[gnu::always_inline]] inline void cammina(Posti& posti, text::ValidUtf8 testo, ParoleLunghe* parole) {
  const std::string_view t = testo.bytes();
  // The long runs (11 bytes or more) for the code readers, from the same
  // block masks.
  std::optional<text::WordRunBlocks> lunghe;
  if (parole != nullptr) lunghe.emplace(testo, 11);
  auto& [indirizzo, data_nascita, maiuscole, targa, tessera, ip] = posti;
  std::vector<std::size_t> ip_parole, colon_iniziali;
  CifraVicina cifre_indirizzo(t, true), cifre_data(t);
  const auto& regole_per_coppia = regole_della_coppia();
  Blocco b = Classifica(t, 0);
  std::uint64_t parola_prima = 0;  // 1: the byte before the block is an ASCII word byte
  std::uint64_t alto_prima = 0;    // 1: the byte before the block is from 0x80 up
  std::uint64_t cifra_prima = 0;   // 1: the byte before the block is an ASCII digit
  std::uint64_t alnum_prima = 0;   // 1: the byte before the block is an ASCII letter or digit
  std::uint64_t colon_o_parola_prima = 0;  // 1: the byte before the block is a colon or an ASCII word byte
  std::size_t fine_telefono = 0;  // the end of the last stretch the phone rule's engine read (tratto_telefono)
  // Room for a run of digits every 32 bytes (documents hold about one every
  // 35), so that the list is seldom copied as it grows.
  if (parole != nullptr) parole->inizi_cifre.reserve(parole->inizi_cifre.size() + t.size() / 32 + 16);
  const auto* const testo_byte = reinterpret_cast<const unsigned char*>(t.data());
  if (parole != nullptr) parole->posti_raccolti = true;
  for (std::size_t pos = 0; pos < t.size(); pos += 64) {
    const Blocco dopo = Classifica(t, pos + 64);
    if (parole != nullptr)
      lunghe->block(pos, b.parola, b.iniziali, [&](const text::WordRun& r) { raccogli_parola_lunga(t, r, *parole); });
    if (parole != nullptr) {
      // The runs of digits that start in the block, their lengths from the
      // digits of this block and the next when they end there.
      for (std::uint64_t inizi_cifre = b.cifre & ~((b.cifre << 1) | cifra_prima); inizi_cifre != 0;
           inizi_cifre &= inizi_cifre - 1) {
        const int j = __builtin_ctzll(inizi_cifre);
        // The first byte from j on that is no digit: in this block, or at
        // 64 - j and more, in the next; 0 when 64 bytes or more away.
        const std::uint64_t altre_qui = ~b.cifre >> j;  // (its top j bits stand for no byte)
        std::size_t lunghezza;
        if (altre_qui != 0) {
          lunghezza = static_cast<std::size_t>(__builtin_ctzll(altre_qui));
        } else {
          const std::uint64_t altre_dopo = ~dopo.cifre;
          const std::size_t k = static_cast<std::size_t>(64 - j) + (altre_dopo != 0 ? static_cast<std::size_t>(__builtin_ctzll(altre_dopo)) : 64);
          lunghezza = k < 64 ? k : 0;
        }
        parole->inizi_cifre.push_back(run_cifre_a(t, pos + static_cast<std::size_t>(j), lunghezza));
      }
    }
    cifra_prima = b.cifre >> 63;
    // The colons that may open an IPv6 address (inizi_con_due_punti): none
    // after a colon or an ASCII word byte.
    {
      const std::uint64_t colon_o_parola = b.due_punti | b.parola;
      for (std::uint64_t c = b.due_punti & ~((colon_o_parola << 1) | colon_o_parola_prima); c != 0; c &= c - 1) {
        const std::size_t s = pos + static_cast<std::size_t>(__builtin_ctzll(c));
        if (inizio_con_due_punti(t, s)) colon_iniziali.push_back(s);
      }
      colon_o_parola_prima = colon_o_parola >> 63;
    }
    if (parole != nullptr) {
      // Where a label announcing a codice fiscale may begin.
      const std::uint64_t alnum = b.parola & ~b.trattini_bassi;
      for (std::uint64_t c = b.c & ~((alnum << 1) | alnum_prima); c != 0; c &= c - 1) {
        const std::size_t s = pos + static_cast<std::size_t>(__builtin_ctzll(c));
        if (seguito_come_etichetta(testo_byte, t.size(), s)) parole->c_libere.push_back(s);
      }
      alnum_prima = alnum >> 63;
      for (std::uint64_t c = b.chiuse; c != 0; c &= c - 1)
        parole->chiuse.push_back(pos + static_cast<std::size_t>(__builtin_ctzll(c)));
      // The default phone rule's matches (corrispondenze_telefono): a
      // stretch is read from each place, past the end of the one before,
      // where six bytes in a row are ASCII digits or from 0x80 up.
      if (fine_telefono < pos + 64) {
        const u128 tel = (static_cast<u128>(dopo.cifre | dopo.alti) << 64) | (b.cifre | b.alti);
        auto sei = static_cast<std::uint64_t>(tel & (tel >> 1) & (tel >> 2) & (tel >> 3) & (tel >> 4) & (tel >> 5));
        if (fine_telefono > pos) sei &= ~std::uint64_t{0} << (fine_telefono - pos);
        while (sei != 0) {
          fine_telefono = tratto_telefono(testo, pos + static_cast<std::size_t>(__builtin_ctzll(sei)), fine_telefono,
                                          parole->telefoni);
          if (fine_telefono >= pos + 64) break;
          sei &= ~std::uint64_t{0} << (fine_telefono - pos);
        }
      }
    }
    // Every rule begins with an ASCII letter or digit: the starts of words
    // that open with one are such bytes after a byte that is no ASCII word
    // byte (after a character outside ASCII, one that is no word character).
    std::uint64_t inizi = b.parola & ~((b.parola << 1) | parola_prima);
    const std::uint64_t dopo_alto = (b.alti << 1) | alto_prima;
    parola_prima = b.parola >> 63;
    alto_prima = b.alti >> 63;
    // The bytes near a start, this block and the next: the digits (a
    // capital needs one among the twelve bytes after it), the colons and the
    // full stops (an IP address its first colon within eight bytes, or its
    // first full stop among the six after its first byte).
    const u128 cifre = (static_cast<u128>(dopo.cifre) << 64) | b.cifre;
    const u128 due_punti_vicini_a = (static_cast<u128>(dopo.due_punti) << 64) | b.due_punti;
    const u128 punti = (static_cast<u128>(dopo.punti) << 64) | b.punti;
    while (inizi != 0) {
      const int j = __builtin_ctzll(inizi);
      inizi &= inizi - 1;
      const std::size_t p = pos + static_cast<std::size_t>(j);
      if (((dopo_alto >> j) & 1) != 0 && parola_prima_di(t, p)) continue;
      // (The byte 0 as second stands for the end: it allows neither.)
      const unsigned char seconda = p + 1 < t.size() ? static_cast<unsigned char>(t[p + 1]) : 0;
      const unsigned char regole = regole_per_coppia[static_cast<unsigned char>(t[p])][seconda];
      if (regole == 0) continue;
      if ((regole & INDIRIZZO) && forse_indirizzo(t, p, cifre_indirizzo)) indirizzo.push_back(p);
      if ((regole & DATA) && forse_data_nascita(t, p, cifre_data)) data_nascita.push_back(p);
      if ((regole & MAIUSCOLA) && (static_cast<std::uint64_t>(cifre >> (j + 1)) & 0xFFF) != 0) {
        maiuscole.push_back(p);
        targa.push_back(p);
      } else if ((regole & CINQUE_OTTO) && forse_targa(t, p)) {
        targa.push_back(p);
      }
      if ((regole & TESSERA) && forse_tessera(t, p)) tessera.push_back(p);
      // (As the walk over every word: see there.)
      if (regole & IP) {
        const bool due_punti = (static_cast<std::uint64_t>(due_punti_vicini_a >> j) & 0x1FF) != 0;
        const bool punto = (static_cast<std::uint64_t>(punti >> (j + 1)) & 0x3F) != 0;
        if (!due_punti && !punto) continue;
        std::size_t fine = 0;  // of the word, once asked for
        auto fine_di_p = [&] { return fine != 0 ? fine : (fine = fine_parola(t, p)); };
        if ((cifra_ascii(t[p]) || (cifra_letta(t[p]) >= 0 && fine_di_p() - p <= 3) ||
             ((due_punti || (fine_di_p() < t.size() && t[fine_di_p()] == ':')) && due_punti_vicini(t, p, fine_di_p()))) &&
            ((punto && forse_ipv4(t, p)) || (due_punti && forse_ipv6(t, p))))
          ip_parole.push_back(p);
      }
    }
    b = dopo;
  }
  ip.resize(ip_parole.size() + colon_iniziali.size());
  std::merge(ip_parole.begin(), ip_parole.end(), colon_iniziali.begin(), colon_iniziali.end(), ip.begin());
}

void cammina_byte(Posti& posti, text::ValidUtf8 t, ParoleLunghe* parole) { cammina<classifica_byte>(posti, t, parole); }
#if defined(__SSE2__)
void cammina_sse2(Posti& posti, text::ValidUtf8 t, ParoleLunghe* parole) { cammina<classifica_sse2>(posti, t, parole); }
#endif
#if defined(__x86_64__)
__attribute__((target("avx2"))) void cammina_avx2(Posti& posti, text::ValidUtf8 t, ParoleLunghe* parole) {
  cammina<classifica_avx2>(posti, t, parole);
}
__attribute__((target("avx2,avx512f,avx512bw"))) void cammina_avx512(Posti& posti, text::ValidUtf8 t,
                                                                      ParoleLunghe* parole) {
  cammina<classifica_avx512>(posti, t, parole);
}
#endif

}  // namespace

bool passo_disponibile(PassoPosti passo) {
  switch (passo) {
    case PassoPosti::ByteByByte: return text::block_steps_available(text::BlockSteps::ByteByByte);
    case PassoPosti::Sixteen: return text::block_steps_available(text::BlockSteps::Sixteen);
    case PassoPosti::ThirtyTwo: return text::block_steps_available(text::BlockSteps::ThirtyTwo);
    case PassoPosti::SixtyFour: {
#if defined(__x86_64__)
      static const bool avx512 = text::block_steps_available(text::BlockSteps::ThirtyTwo) &&
                                 __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
      return avx512;
#else
      return false;
#endif
    }
  }
  return false;
}

PassoPosti passo_piu_largo() {
  static const PassoPosti passo = [] {
    for (PassoPosti p : {PassoPosti::SixtyFour, PassoPosti::ThirtyTwo, PassoPosti::Sixteen})
      if (passo_disponibile(p)) return p;
    return PassoPosti::ByteByByte;
  }();
  return passo;
}

Posti::Posti(text::ValidUtf8 testo, ParoleLunghe* parole, text::BlockSteps passo)
    : Posti(testo, parole,
            passo == text::BlockSteps::ThirtyTwo ? PassoPosti::ThirtyTwo
            : passo == text::BlockSteps::Sixteen ? PassoPosti::Sixteen
                                                 : PassoPosti::ByteByByte) {}

Posti::Posti(text::ValidUtf8 testo, ParoleLunghe* parole, PassoPosti passo) {
  const text::ValidUtf8 t = testo;
  switch (passo_disponibile(passo) ? passo : PassoPosti::ByteByByte) {
#if defined(__x86_64__)
    case PassoPosti::SixtyFour: cammina_avx512(*this, t, parole); break;
    case PassoPosti::ThirtyTwo: cammina_avx2(*this, t, parole); break;
#endif
#if defined(__SSE2__)
    case PassoPosti::Sixteen: cammina_sse2(*this, t, parole); break;
#endif
    default: cammina_byte(*this, t, parole); break;
  }
}

}  // namespace karvelon::detection::completo
