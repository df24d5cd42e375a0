#include "completo/parole.hpp"

namespace karvelon::detection::completo {

std::size_t inizio_finestra(std::string_view t, std::size_t fine, std::size_t massimo) {
  std::size_t inizio = fine > massimo ? fine - massimo : 0;
  while (inizio < fine && (static_cast<unsigned char>(t[inizio]) & 0xC0) == 0x80) ++inizio;
  return inizio;
}

bool parola_intera(std::string_view t, std::size_t inizio, std::size_t fine,
                   std::span<const std::string_view> parole, std::string& minuscolo) {
  minuscolo.assign(t.substr(inizio, fine - inizio));
  for (char& c : minuscolo) c = minuscola(c);
  const std::string_view m = minuscolo;
  for (std::string_view p : parole) {
    for (std::size_t at = m.find(p); at != std::string_view::npos; at = m.find(p, at + 1)) {
      const std::size_t dopo = at + p.size();
      const bool libero_prima = inizio + at == 0 || !di_parola(t, inizio + at - 1);
      const bool finisce_in_parola = alfanumerico(p.back());
      const bool libero_dopo = !finisce_in_parola || inizio + dopo >= t.size() || !di_parola(t, inizio + dopo);
      if (libero_prima && libero_dopo) return true;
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
