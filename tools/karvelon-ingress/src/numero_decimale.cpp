/*
 * Parses plain unsigned decimal text digit by digit, refusing anything that would overflow 64
 * bits.
 */
#include "numero_decimale.hpp"

#include <limits>

namespace karvelon::ingress {

std::optional<std::uint64_t> decimale_senza_segno(std::string_view testo, bool piu_ammesso) {
  if (piu_ammesso && !testo.empty() && testo.front() == '+') testo.remove_prefix(1);
  if (testo.empty()) return std::nullopt;
  std::uint64_t valore = 0;
  constexpr std::uint64_t massimo = std::numeric_limits<std::uint64_t>::max();
  for (char c : testo) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto cifra = static_cast<std::uint64_t>(c - '0');
    // Overflow test before multiplying: 1844674407370955161 followed by '6' fails here, while
    // followed by '5' it gives the 64-bit maximum.
    if (valore > (massimo - cifra) / 10) return std::nullopt;
    valore = valore * 10 + cifra;
  }
  return valore;
}

}  // namespace karvelon::ingress
