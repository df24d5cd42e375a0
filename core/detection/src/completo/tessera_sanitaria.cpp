#include "completo/tessera_sanitaria.hpp"

#include <optional>
#include <string>
#include <vector>

#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_TESSERA{"tessera_sanitaria_", "[TESSERA_SANITARIA_", EntityCategory::TesseraSanitaria};

}  // namespace

const ModelloAncorato& modello_tessera_sanitaria() {
  static const ModelloAncorato modello(std::string(text::NOT_WORD_BEFORE) + "80380(?:[ .]?" +
                                       std::string(CIFRA_LETTA) + "){15}" + std::string(text::NOT_WORD_AFTER));
  return modello;
}

bool tessera_valida(std::string_view numero) {
  std::vector<int> cifre;
  for (char c : numero)
    if (const int d = cifra_letta(c); d >= 0) cifre.push_back(d);
  if (cifre.size() != 20) return false;
  int somma = 0;
  for (std::size_t i = 0; i < cifre.size(); ++i) {
    int d = cifre[cifre.size() - 1 - i];
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    somma += d;
  }
  return somma % 10 == 0;
}

// The pattern read by hand at `p`: a separator is taken when a digit
// follows it, and that is the only choice the pattern has.
std::optional<text::Match> tessera_a(std::string_view t, std::size_t p) {
  if (parola_prima_di(t, p) || t.substr(p, 5) != "80380") return std::nullopt;
  std::size_t k = p + 5;
  auto cifra = [&](std::size_t q) { return q < t.size() && cifra_letta(t[q]) >= 0; };
  for (int i = 0; i < 15; ++i) {
    if (k < t.size() && (t[k] == ' ' || t[k] == '.') && cifra(k + 1)) k += 2;
    else if (cifra(k)) k += 1;
    else return std::nullopt;
  }
  if (parola_da(t, k)) return std::nullopt;
  return text::Match{p, k};
}

Entities find_tessera_sanitaria(text::ValidUtf8 valido) {
  return find_tessera_sanitaria(
      valido, inizi_di_parola(valido, [](std::string_view t, std::size_t p) { return comincia_con(t, p, "80380"); }));
}

Entities find_tessera_sanitaria(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  const std::string_view t = valido.bytes();
  Entities out;
  for (const text::Match& m : cerca_con(posti, [&](std::size_t p) { return tessera_a(t, p); }))
    aggiungi(out, t, m, MARCATURA_TESSERA, tessera_valida(t.substr(m.start, m.end - m.start)));
  return out;
}

}  // namespace karvelon::detection::completo
