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

std::size_t prossima_radice(std::string_view t, std::size_t pos, const std::vector<std::string>& radici) {
  const std::size_t n = t.size();
  char buffer[24];
  std::size_t i = pos;
  while (i < n) {
    if (!lettera_ascii(t[i])) {
      ++i;
      continue;
    }
    std::size_t fine = i;
    while (fine < n && lettera_ascii(t[fine])) ++fine;
    if (inizio_possibile(t, i) && fine - i <= sizeof buffer) {
      for (std::size_t k = i; k < fine; ++k) buffer[k - i] = minuscola(t[k]);
      if (std::binary_search(radici.begin(), radici.end(), std::string_view(buffer, fine - i))) return i;
    }
    i = fine;
  }
  return NESSUNO;
}

std::vector<std::string> radici_di(const std::vector<std::string_view>& parole) {
  std::vector<std::string> out;
  for (std::string_view p : parole) {
    std::string r;
    for (char c : p) {
      if (!lettera_ascii(c)) break;
      r += minuscola(c);
    }
    if (!r.empty()) out.push_back(r);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace karvelon::detection::completo
