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

bool parola_prima_di(std::string_view t, std::size_t p) {
  if (p == 0) return false;
  if (static_cast<unsigned char>(t[p - 1]) < 0x80) return parola_ascii(t[p - 1]);
  std::size_t inizio = p - 1;
  while (inizio > 0 && (static_cast<unsigned char>(t[inizio]) & 0xC0) == 0x80) --inizio;
  std::size_t lunghezza = 0;
  return text::is_word_character(text::decode_at(t, inizio, lunghezza));
}

bool parola_da(std::string_view t, std::size_t p) {
  if (p >= t.size()) return false;
  if (static_cast<unsigned char>(t[p]) < 0x80) return parola_ascii(t[p]);
  std::size_t lunghezza = 0;
  return text::is_word_character(text::decode_at(t, p, lunghezza));
}

bool radice_a(std::string_view t, std::size_t p, const Radici& radici) {
  const char iniziale = minuscola(t[p]);
  if (iniziale < 'a' || iniziale > 'z') return false;
  const std::vector<std::string>& candidate = radici.per_iniziale[iniziale - 'a'];
  if (candidate.empty()) return false;
  std::size_t fine = p + 1;
  while (fine < t.size() && fine - p < 32 && lettera_ascii(t[fine])) ++fine;
  const std::size_t lunghezza = fine - p;
  if (lunghezza >= 32 || (radici.lunghezze >> lunghezza & 1) == 0) return false;
  // A one-letter start only comes from an abbreviation, with its full stop.
  if (lunghezza == 1 && (fine >= t.size() || t[fine] != '.')) return false;
  for (const std::string& r : candidate) {
    if (r.size() != lunghezza) continue;
    std::size_t k = 1;
    while (k < lunghezza && minuscola(t[p + k]) == r[k]) ++k;
    if (k == lunghezza) return true;
  }
  return false;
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
    out.lunghezze |= std::uint32_t{1} << r.size();
    auto& lista = out.per_iniziale[r[0] - 'a'];
    if (std::find(lista.begin(), lista.end(), r) == lista.end()) lista.push_back(r);
  }
  return out;
}

}  // namespace karvelon::detection::completo
