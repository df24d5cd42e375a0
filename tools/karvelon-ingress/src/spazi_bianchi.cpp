#include "spazi_bianchi.hpp"

#include <cstddef>

namespace karvelon::ingress {
namespace {

bool spazio_bianco(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length in bytes of the white-space character that starts at `pos`, or 0.
std::size_t spazio_in(std::string_view t, std::size_t pos) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  const unsigned char c = b(pos);
  if (c < 0x80) return spazio_bianco(c) ? 1 : 0;
  if ((c & 0xE0) == 0xC0 && pos + 1 < t.size()) {
    return spazio_bianco(((c & 0x1Fu) << 6) | (b(pos + 1) & 0x3Fu)) ? 2 : 0;
  }
  if ((c & 0xF0) == 0xE0 && pos + 2 < t.size()) {
    return spazio_bianco(((c & 0x0Fu) << 12) | ((b(pos + 1) & 0x3Fu) << 6) | (b(pos + 2) & 0x3Fu)) ? 3 : 0;
  }
  return 0;  // no white space lies beyond U+FFFF
}

}  // namespace

std::string_view senza_spazi_finali(std::string_view testo) {
  for (;;) {
    // Step back to the start of the last character.
    std::size_t pos = testo.size();
    if (pos == 0) return testo;
    do {
      --pos;
    } while (pos > 0 && (static_cast<unsigned char>(testo[pos]) & 0xC0) == 0x80);
    const std::size_t lunghezza = spazio_in(testo, pos);
    if (lunghezza == 0 || pos + lunghezza != testo.size()) return testo;
    testo = testo.substr(0, pos);
  }
}

std::string_view senza_spazi(std::string_view testo) {
  testo = senza_spazi_finali(testo);
  while (!testo.empty()) {
    const std::size_t lunghezza = spazio_in(testo, 0);
    if (lunghezza == 0) break;
    testo.remove_prefix(lunghezza);
  }
  return testo;
}

}  // namespace karvelon::ingress
