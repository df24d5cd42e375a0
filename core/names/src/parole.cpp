#include "parole.hpp"

#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "karvelon/text/utf8.hpp"

namespace karvelon::names {

namespace {

// Classes of a character for the reader.
enum Classe : std::uint8_t {
  C_SPAZIO, C_A_CAPO, C_VIRGOLA, C_PUNTO, C_SEGNO, C_PAUSA, C_VIRGOLETTE,  // separators (their Intervallo bit)
  C_MINUSCOLA, C_MAIUSCOLA, C_CIFRA,                // inside words
  C_APOSTROFO, C_TRATTINO,                          // inside words only between two letters
};

constexpr std::uint8_t BIT_INTERVALLO[] = {SPAZIO, A_CAPO, VIRGOLA, PUNTO, SEGNO, PAUSA, VIRGOLETTE};

constexpr std::array<std::uint8_t, 128> tabella_ascii() {
  std::array<std::uint8_t, 128> t{};
  for (auto& c : t) c = C_SEGNO;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = C_MINUSCOLA;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = C_MAIUSCOLA;
  for (int c = '0'; c <= '9'; ++c) t[c] = C_CIFRA;
  t[' '] = t['\t'] = t['\v'] = t['\f'] = C_SPAZIO;
  t['\n'] = t['\r'] = C_A_CAPO;
  t[','] = C_VIRGOLA;
  t['.'] = t['!'] = t['?'] = C_PUNTO;
  t[';'] = t[':'] = C_PAUSA;
  t['"'] = C_VIRGOLETTE;
  t['\''] = C_APOSTROFO;
  t['-'] = C_TRATTINO;
  return t;
}
constexpr auto ASCII = tabella_ascii();

// Latin Extended-A: whether the letter c (U+0100..U+017F) is a capital.
constexpr bool maiuscola_latina_estesa(char32_t c) {
  if (c <= 0x137) return c % 2 == 0;
  if (c >= 0x139 && c <= 0x148) return c % 2 == 1;
  if (c >= 0x14A && c <= 0x177) return c % 2 == 0;
  if (c == 0x178) return true;
  if (c >= 0x179 && c <= 0x17E) return c % 2 == 1;
  return false;
}

Classe classe_di(char32_t c) {
  if (c < 0x80) return static_cast<Classe>(ASCII[c]);
  if (c == 0xA0) return C_SPAZIO;
  if (c == 0xAB || c == 0xBB || (c >= 0x201C && c <= 0x201E)) return C_VIRGOLETTE;
  if (c < 0xC0) return C_SEGNO;
  if (c == 0xD7 || c == 0xF7) return C_SEGNO;
  if (c <= 0xDE) return C_MAIUSCOLA;
  if (c <= 0xFF) return C_MINUSCOLA;
  if (c <= 0x17F) return maiuscola_latina_estesa(c) ? C_MAIUSCOLA : C_MINUSCOLA;
  if (c == 0x3A2) return C_SEGNO;  // unassigned
  if (c >= 0x391 && c <= 0x3AB) return C_MAIUSCOLA;
  if (c >= 0x400 && c <= 0x42F) return C_MAIUSCOLA;
  if (c == 0x2019) return C_APOSTROFO;
  if (c >= 0x2000 && c <= 0x200A) return C_SPAZIO;
  if (c == 0x2028 || c == 0x2029) return C_A_CAPO;
  if (c >= 0x2000 && c <= 0x2BFF) return C_SEGNO;
  if (c >= 0x3000 && c <= 0x303F) return C_SEGNO;
  if (c >= 0xFE00 && c <= 0xFE6F) return C_SEGNO;
  if (c >= 0xFF00 && c <= 0xFF0F) return C_SEGNO;
  if (c >= 0x1F000) return C_SEGNO;  // emoji and pictographs
  return C_MINUSCOLA;                 // other scripts: letters without case
}

// Latin-1 letters U+00C0..U+00FF (lead byte 0xC3): the accented letters of Italian.
constexpr std::array<std::uint8_t, 64> tabella_c3() {
  std::array<std::uint8_t, 64> t{};
  for (int k = 0; k < 64; ++k) {
    const int c = 0xC0 + k;
    t[k] = c == 0xD7 || c == 0xF7 ? C_SEGNO : c <= 0xDE ? C_MAIUSCOLA : C_MINUSCOLA;
  }
  return t;
}
constexpr auto LATINO_1 = tabella_c3();

inline Classe classe_a(std::string_view t, std::size_t pos, std::size_t& n) {
  const auto b0 = static_cast<unsigned char>(t[pos]);
  if (b0 < 0x80) {
    n = 1;
    return static_cast<Classe>(ASCII[b0]);
  }
  if (b0 == 0xC3) {
    n = 2;
    return static_cast<Classe>(LATINO_1[static_cast<unsigned char>(t[pos + 1]) & 0x3F]);
  }
  return classe_di(text::decode_at(t, pos, n));
}

inline bool lettera(Classe c) { return c == C_MINUSCOLA || c == C_MAIUSCOLA; }

// The first position from k on that holds no ASCII lowercase letter (or the end):
// sixteen bytes a step where SSE2 is there, so a word's end costs no branch per letter.
inline std::size_t fine_minuscole(std::string_view t, std::size_t k) {
#if defined(__SSE2__)
  const __m128i spostamento = _mm_set1_epi8(static_cast<char>('a' + 128));
  const __m128i limite = _mm_set1_epi8(static_cast<char>(-128 + 25));
  while (k + 16 <= t.size()) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data() + k));
    // 'a'..'z' become -128..-103; every other byte is greater.
    const int fuori = _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_sub_epi8(v, spostamento), limite));
    if (fuori != 0) return k + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(fuori)));
    k += 16;
  }
#endif
  while (k < t.size() && static_cast<unsigned char>(t[k] - 'a') < 26) ++k;
  return k;
}

char32_t in_minuscolo(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;  // Ÿ
  if (c >= 0x100 && c <= 0x17F) return maiuscola_latina_estesa(c) ? c + 1 : c;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c == 0x2019) return '\'';
  return c;
}

}  // namespace

bool Lettore::prossima(Parola& p) { return prossima_dai_blocchi(p) || prossima_carattere_per_carattere(p); }

bool Lettore::prossima_dai_blocchi(Parola& p) {
#if defined(__SSE2__)
  const std::size_t n_testo = testo_.size();
  // The gap, the word and the byte after it must lie in one window of 64
  // bytes: the one already classified, or a new one from here.
  const auto dentro = [&] { return finestra_ != SIZE_MAX && pos_ >= finestra_ && pos_ < finestra_ + 64; };
  for (bool nuova = false;; nuova = true) {
    if (nuova || !dentro()) {
      if (pos_ + 64 > n_testo) return false;
      nuova = true;
      finestra_ = pos_;
      alnum_ = cifre_ = maiuscole_ = alti_ = 0;
      const __m128i zero_meno_uno = _mm_set1_epi8('0' - 1), nove_piu_uno = _mm_set1_epi8('9' + 1);
      const __m128i base_lettere = _mm_set1_epi8(static_cast<char>(128 - 'a'));
      const __m128i limite_lettere = _mm_set1_epi8(static_cast<char>(-128 + 26));
      const __m128i bit_minuscola = _mm_set1_epi8(0x20);
      for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(testo_.data() + pos_ + 16 * k));
        // Signed comparisons: bytes from 0x80 up are negative, never digits or letters.
        const __m128i cifra = _mm_and_si128(_mm_cmpgt_epi8(v, zero_meno_uno), _mm_cmpgt_epi8(nove_piu_uno, v));
        const __m128i lettera =
            _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(v, bit_minuscola), base_lettere), limite_lettere);
        const __m128i maiuscola = _mm_andnot_si128(_mm_cmpeq_epi8(_mm_and_si128(v, bit_minuscola), bit_minuscola), lettera);
        const auto maschera = [k](__m128i x) {
          return static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(x))) << (16 * k);
        };
        alnum_ |= maschera(_mm_or_si128(cifra, lettera));
        cifre_ |= maschera(cifra);
        maiuscole_ |= maschera(maiuscola);
        alti_ |= maschera(v);
      }
    }
    const auto da = static_cast<unsigned>(pos_ - finestra_);
    // The word's first byte: the first letter, digit or byte from 0x80 up.
    const std::uint64_t inizi = (alnum_ | alti_) >> da;
    if (inizi == 0) {  // the gap runs past the window
      if (nuova) return false;
      continue;
    }
    const auto s = da + static_cast<unsigned>(std::countr_zero(inizi));
    if ((alti_ >> s) & 1) return false;
    // Its end: the first byte from there that is not an ASCII letter or digit.
    const std::uint64_t fuori = ~alnum_ >> s;
    if (fuori == 0) {  // the word runs past the window
      if (nuova) return false;
      continue;
    }
    const auto e = s + static_cast<unsigned>(std::countr_zero(fuori));
    const auto dopo = static_cast<unsigned char>(testo_[finestra_ + e]);
    // A byte from 0x80 up may be a letter, an apostrophe or hyphen may join
    // another letter: those words are read a character at a time.
    if (dopo >= 0x80 || dopo == '\'' || dopo == '-') return false;
    std::uint8_t intervallo = pos_ == 0 ? INIZIO : 0;
    for (std::size_t k = pos_; k < finestra_ + s; ++k) {
      const auto c = ASCII[static_cast<unsigned char>(testo_[k])];
      intervallo |= c <= C_VIRGOLETTE ? BIT_INTERVALLO[c] : static_cast<std::uint8_t>(SEGNO);
    }
    const std::uint64_t parola = ((std::uint64_t{1} << (e - s)) - 1) << s;  // e - s < 64
    p.inizio = p.nucleo = static_cast<std::uint32_t>(finestra_ + s);
    p.fine = static_cast<std::uint32_t>(finestra_ + e);
    p.intervallo = intervallo;
    p.prefisso_maiuscolo = false;
    p.trattino = false;
    pos_ = finestra_ + e;
    // The form from the masks: no digit, then the first letter, the length,
    // whether every letter is a capital.
    if ((parola & cifre_) != 0) {
      p.forma = Forma::Altro;
    } else if (!((maiuscole_ >> s) & 1)) {
      p.forma = Forma::Minuscola;
    } else if (e - s == 1) {
      if (dopo == '.') {
        p.forma = Forma::Iniziale;
        ++p.fine;
        ++pos_;
      } else {
        p.forma = Forma::Altro;
      }
    } else if ((parola & ~maiuscole_) == 0) {
      p.forma = Forma::Maiuscolo;
    } else {
      p.forma = Forma::Capitale;
    }
    return true;
  }
#endif
  return false;
}

bool Lettore::prossima_carattere_per_carattere(Parola& p) {
  const std::size_t n_testo = testo_.size();
  // Most words of a text: one blank, ASCII lowercase letters, an ASCII separator (or the end).
  const auto minuscola_ascii = [&](std::size_t k) { return static_cast<unsigned char>(testo_[k] - 'a') < 26; };
  if (pos_ + 1 < n_testo && testo_[pos_] == ' ' && minuscola_ascii(pos_ + 1)) {
    const std::size_t k = fine_minuscole(testo_, pos_ + 2);
    const auto b = k < n_testo ? static_cast<unsigned char>(testo_[k]) : static_cast<unsigned char>(' ');
    if (b < 0x80 && ASCII[b] <= C_VIRGOLETTE) {
      p.inizio = p.nucleo = static_cast<std::uint32_t>(pos_ + 1);
      p.fine = static_cast<std::uint32_t>(k);
      p.forma = Forma::Minuscola;
      p.intervallo = static_cast<std::uint8_t>(pos_ == 0 ? INIZIO | SPAZIO : SPAZIO);
      p.prefisso_maiuscolo = false;
      p.trattino = false;
      pos_ = k;
      return true;
    }
  }
  std::uint8_t intervallo = pos_ == 0 ? INIZIO : 0;
  std::size_t n = 1;
  Classe c = C_SPAZIO;
  // The gap: ASCII separators through the table, the rest decoded.
  while (pos_ < n_testo) {
    c = classe_a(testo_, pos_, n);
    if (c >= C_MINUSCOLA && c <= C_CIFRA) break;
    intervallo |= c <= C_VIRGOLETTE ? BIT_INTERVALLO[c] : static_cast<std::uint8_t>(SEGNO);  // a stray apostrophe or hyphen
    pos_ += n;
  }
  if (pos_ >= n_testo) return false;

  p.inizio = static_cast<std::uint32_t>(pos_);
  p.intervallo = intervallo;
  p.prefisso_maiuscolo = false;
  p.trattino = false;
  std::size_t apostrofo_fine = 0;  // just past the first inner apostrophe, 0 if none
  // Letters, capitals and digits of the whole word, and of the part before the first apostrophe.
  std::size_t lettere = 0, maiuscole = 0, cifre = 0;
  std::size_t lettere_prima = 0, maiuscole_prima = 0, cifre_prima = 0;
  const Classe prima = c;
  while (true) {
    lettere += c != C_CIFRA;
    maiuscole += c == C_MAIUSCOLA;
    cifre += c == C_CIFRA;
    pos_ += n;
    // Most of a text is ASCII lowercase: one comparison a letter.
    {
      const std::size_t dopo = fine_minuscole(testo_, pos_);
      lettere += dopo - pos_;
      pos_ = dopo;
    }
    if (pos_ >= n_testo) break;
    c = classe_a(testo_, pos_, n);
    if (c >= C_MINUSCOLA && c <= C_CIFRA) continue;
    if (c == C_APOSTROFO || c == C_TRATTINO) {
      std::size_t n2 = 0;
      if (pos_ + n < n_testo) {
        const Classe dopo = classe_a(testo_, pos_ + n, n2);
        if (lettera(dopo)) {
          if (c == C_APOSTROFO && apostrofo_fine == 0) {
            apostrofo_fine = pos_ + n;
            lettere_prima = lettere, maiuscole_prima = maiuscole, cifre_prima = cifre;
          }
          if (c == C_TRATTINO) p.trattino = true;
          pos_ += n;
          n = n2;
          c = dopo;
          continue;
        }
      }
    }
    break;
  }
  p.fine = static_cast<std::uint32_t>(pos_);
  p.nucleo = p.inizio;

  // An elided article or particle: the word proper starts after it
  // ("dell'Olivi", "L'attore"), except that a capitalised particle before a
  // capital belongs to a surname ("D'Angelo", "Dell'Acqua", "O'Brien").
  Classe iniziale_nucleo = prima;
  if (apostrofo_fine != 0 && apostrofo_fine - p.inizio <= 8) {
    std::size_t n2 = 0;
    const Classe dopo = classe_a(testo_, apostrofo_fine, n2);
    p.nucleo = static_cast<std::uint32_t>(apostrofo_fine);
    iniziale_nucleo = dopo;
    lettere -= lettere_prima, maiuscole -= maiuscole_prima, cifre -= cifre_prima;
    if (prima == C_MAIUSCOLA && dopo == C_MAIUSCOLA) {
      char prefisso[8];
      const std::size_t n_prefisso =
          minuscolo(testo_.substr(p.inizio, apostrofo_fine - p.inizio - 1), prefisso, sizeof prefisso);
      const std::string_view pf(prefisso, n_prefisso);
      p.prefisso_maiuscolo = pf == "d" || pf == "de" || pf == "del" || pf == "dell" || pf == "dall" || pf == "o";
    }
  }

  // The form, judged on the name part.
  if (cifre > 0) {
    p.forma = Forma::Altro;
  } else if (iniziale_nucleo == C_MINUSCOLA) {
    p.forma = Forma::Minuscola;
  } else if (lettere == 1) {
    if (p.fine < n_testo && testo_[p.fine] == '.') {
      p.forma = Forma::Iniziale;
      ++p.fine;
      ++pos_;
    } else {
      p.forma = Forma::Altro;
    }
  } else if (maiuscole == lettere) {
    p.forma = Forma::Maiuscolo;
  } else {
    p.forma = Forma::Capitale;
  }
  return true;
}

std::size_t minuscolo(std::string_view parola, char* out, std::size_t cap) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < parola.size();) {
    const auto b = static_cast<unsigned char>(parola[i]);
    if (b < 0x80) {
      if (k >= cap) return 0;
      out[k++] = static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
      ++i;
      continue;
    }
    std::size_t n = 0;
    const char32_t c = in_minuscolo(text::decode_at(parola, i, n));
    i += n;
    char codifica[4];
    const std::size_t m = text::encode_utf8(c, codifica);
    if (k + m > cap) return 0;
    std::memcpy(out + k, codifica, m);
    k += m;
  }
  return k;
}

std::uint64_t hash_chiave(std::string_view chiave) {
  // Eight bytes at a time: keys are short, and every capitalised word is hashed.
  constexpr std::uint64_t K1 = 0x9E3779B97F4A7C15ULL, K2 = 0xD6E8FEB86659FD93ULL;
  std::uint64_t h = chiave.size() * K1;
  const char* d = chiave.data();
  std::size_t n = chiave.size();
  while (n >= 8) {
    std::uint64_t v;
    std::memcpy(&v, d, 8);
    h = (h ^ v) * K2;
    h ^= h >> 29;
    d += 8;
    n -= 8;
  }
  if (n > 0) {
    std::uint64_t v = 0;
    std::memcpy(&v, d, n);
    h = (h ^ v) * K2;
    h ^= h >> 29;
  }
  h *= K1;
  h ^= h >> 32;
  return h;
}

}  // namespace karvelon::names
