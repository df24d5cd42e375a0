#include "lessico.hpp"

#include <bit>
#include <cstring>

#include "parole.hpp"

namespace karvelon::names {

std::uint32_t Lessico::tratti(std::string_view chiave, std::uint64_t h) const {
  (void)chiave;  // the hash stands for the key (see the header)
  const std::uint64_t f = impronta(h);
  std::size_t i = h & maschera_;
  while (true) {
    const Cella c = celle_[i];
    if (impronta_di(c) == f) return tratti_di(c);
    if (impronta_di(c) == 0) return 0;
    i = (i + 1) & maschera_;
  }
}

namespace {

// An ASCII word of up to MAX_CHIAVE bytes folded to lowercase eight bytes at
// a time into `parole` (zero past its end), and `hash_chiave` of the result
// read from those whole words: the same key and hash as `minuscolo` then
// `hash_chiave`, with no byte loop and no tail copy. False for a word with a
// byte from 0x80 up (or too long), which takes the general path.
bool chiave_ascii(std::string_view parola, std::uint64_t (&parole)[MAX_CHIAVE / 8], std::uint64_t& h) {
  const std::size_t n = parola.size();
  if (n == 0 || n > MAX_CHIAVE) return false;
  // Whole words by fixed-size loads; the last one from the word's last eight bytes (or two
  // overlapping loads of four, or three single bytes), so no copy of variable length.
  const char* d = parola.data();
  const std::size_t m = (n + 7) / 8;
  if (n >= 8) {
    for (std::size_t k = 0; k + 1 < m; ++k) std::memcpy(&parole[k], d + 8 * k, 8);
    std::uint64_t ultima;
    std::memcpy(&ultima, d + n - 8, 8);
    parole[m - 1] = ultima >> (8 * (8 * m - n));
  } else if (n >= 4) {
    std::uint32_t basso, alto;
    std::memcpy(&basso, d, 4);
    std::memcpy(&alto, d + n - 4, 4);
    parole[0] = std::uint64_t{basso} | (std::uint64_t{alto} << (8 * (n - 4)));
  } else {
    const auto u = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(d[i])}; };
    parole[0] = u(0) | (u(n / 2) << (8 * (n / 2))) | (u(n - 1) << (8 * (n - 1)));
  }
  constexpr std::uint64_t UNI = 0x0101010101010101ULL, ALTI = 0x8080808080808080ULL;
  constexpr std::uint64_t K1 = 0x9E3779B97F4A7C15ULL, K2 = 0xD6E8FEB86659FD93ULL;
  h = n * K1;
  for (std::size_t k = 0; k < m; ++k) {
    std::uint64_t v = parole[k];
    if (v & ALTI) return false;
    // Each byte is below 0x80, so these sums carry into no other byte: the high bit of
    // b + (0x80 - 'A') says b >= 'A', that of b + (0x80 - 'Z' - 1) says b > 'Z'.
    const std::uint64_t maiuscole = ((v + (0x80 - 'A') * UNI) & ~(v + (0x80 - 'Z' - 1) * UNI)) & ALTI;
    v |= maiuscole >> 2;  // 0x80 >> 2 is the case bit 0x20
    parole[k] = v;
    h = (h ^ v) * K2;
    h ^= h >> 29;
  }
  h *= K1;
  h ^= h >> 32;
  return true;
}

}  // namespace

Lessico::Esito Lessico::cerca(std::string_view parola) const {
  std::uint64_t parole[MAX_CHIAVE / 8];
  char buffer[MAX_CHIAVE];
  std::uint64_t h = 0;
  std::string_view chiave;
  if (chiave_ascii(parola, parole, h)) {
    const std::uint32_t t = tratti({}, h);
    if (t != 0 || parola.find('-') == std::string_view::npos) return {t, h};
    std::memcpy(buffer, parole, parola.size());
    chiave = std::string_view(buffer, parola.size());
  } else {
    const std::size_t n = minuscolo(parola, buffer, sizeof buffer);
    if (n == 0) return {};
    chiave = std::string_view(buffer, n);
    h = hash_chiave(chiave);
    const std::uint32_t t = tratti(chiave, h);
    if (t != 0 || chiave.find('-') == std::string_view::npos) return {t, h};
  }
  // Rossi-Bianchi: a surname when every part is a name; Cosenza-Crotone (a road, a line between two
  // places): a place when every part is one.
  std::size_t inizio = 0;
  bool persona = true, luogo = true;
  for (std::size_t i = 0; i <= chiave.size(); ++i) {
    if (i == chiave.size() || chiave[i] == '-') {
      const std::uint32_t parte = tratti(chiave.substr(inizio, i - inizio));
      persona = persona && (parte & DI_PERSONA);
      luogo = luogo && (parte & (COMUNE | LUOGO));
      inizio = i + 1;
    }
  }
  return {luogo ? COMUNE : persona ? COGNOME : 0u, h};
}

}  // namespace karvelon::names
