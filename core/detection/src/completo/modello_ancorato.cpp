#include "completo/modello_ancorato.hpp"

#include <algorithm>

namespace karvelon::detection::completo {

ModelloAncorato::ModelloAncorato(const std::string& pattern)
    : letterale_(text::Regex::compile_or_die(pattern)),
      ancorato_(text::Regex::compile_or_die("\\G(?:" + pattern + ")")) {}

std::string ogni_maiuscola(std::string_view parola) {
  std::string out;
  for (char c : parola) {
    if (c >= 'a' && c <= 'z') {
      out += '[';
      out += c;
      out += static_cast<char>(c - 'a' + 'A');
      out += ']';
    } else if (c == '.' || c == '/' || c == '(' || c == ')') {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  return out;
}

std::size_t prossima_radice(std::string_view t, std::size_t pos, const Radici& radici) {
  const std::size_t n = t.size();
  char buffer[32];
  std::size_t i = pos;
  while (i < n) {
    if (!lettera_ascii(t[i])) {
      ++i;
      continue;
    }
    std::size_t fine = i;
    while (fine < n && lettera_ascii(t[fine])) ++fine;
    const std::size_t lunghezza = fine - i;
    if (radici.iniziale[static_cast<unsigned char>(t[i])] && lunghezza < 32 &&
        (radici.lunghezze >> lunghezza & 1) != 0 && inizio_possibile(t, i)) {
      for (std::size_t k = i; k < fine; ++k) buffer[k - i] = minuscola(t[k]);
      if (std::binary_search(radici.parole.begin(), radici.parole.end(), std::string_view(buffer, lunghezza)))
        return i;
    }
    i = fine;
  }
  return NESSUNO;
}

Radici radici_di(const std::vector<std::string_view>& parole) {
  Radici out;
  for (std::string_view p : parole) {
    std::string r;
    for (char c : p) {
      if (!lettera_ascii(c)) break;
      r += minuscola(c);
    }
    if (r.empty() || r.size() >= 32) continue;
    out.iniziale[static_cast<unsigned char>(r[0])] = true;
    out.iniziale[static_cast<unsigned char>(r[0] - 'a' + 'A')] = true;
    out.lunghezze |= std::uint32_t{1} << r.size();
    out.parole.push_back(r);
  }
  std::sort(out.parole.begin(), out.parole.end());
  out.parole.erase(std::unique(out.parole.begin(), out.parole.end()), out.parole.end());
  return out;
}

}  // namespace karvelon::detection::completo
