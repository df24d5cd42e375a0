#include "completo/parole.hpp"

#include <cstdint>

namespace karvelon::detection::completo {

std::size_t inizio_finestra(std::string_view t, std::size_t fine, std::size_t massimo) {
  std::size_t inizio = fine > massimo ? fine - massimo : 0;
  while (inizio < fine && (static_cast<unsigned char>(t[inizio]) & 0xC0) == 0x80) ++inizio;
  return inizio;
}

bool parola_intera(std::string_view t, std::size_t inizio, std::size_t fine,
                   std::span<const std::string_view> parole) {
  // Only where a word may start (no word byte before), and only the words
  // whose first letter stands there (the first letters as a set of bytes,
  // so that most places are passed over at one look).
  std::uint64_t iniziali[4] = {0, 0, 0, 0};
  for (std::string_view p : parole) {
    const auto b = static_cast<unsigned char>(p[0]);
    iniziali[b >> 6] |= std::uint64_t{1} << (b & 63);
  }
  for (std::size_t i = inizio; i < fine; ++i) {
    const auto b = static_cast<unsigned char>(minuscola(t[i]));
    if (((iniziali[b >> 6] >> (b & 63)) & 1) == 0) continue;
    if (i > 0 && di_parola(t, i - 1)) continue;
    const char c = minuscola(t[i]);
    for (std::string_view p : parole) {
      if (p[0] != c || i + p.size() > fine) continue;
      std::size_t k = 1;
      while (k < p.size() && minuscola(t[i + k]) == p[k]) ++k;
      if (k < p.size()) continue;
      const std::size_t dopo = i + p.size();
      if (!alfanumerico(p.back()) || dopo >= t.size() || !di_parola(t, dopo)) return true;
    }
  }
  return false;
}

std::string ultima_parola(std::string_view t, std::size_t fine, std::size_t massimo) {
  const std::size_t limite = fine > massimo ? fine - massimo : 0;
  std::size_t b = fine;
  while (b > limite && !di_parola(t, b - 1)) --b;
  if (b == limite) return {};
  std::size_t a = b;
  while (a > limite && di_parola(t, a - 1)) --a;
  std::string out(t.substr(a, b - a));
  for (char& c : out) c = minuscola(c);
  if (b < t.size() && t[b] == '.') out.push_back('.');
  return out;
}

}  // namespace karvelon::detection::completo
