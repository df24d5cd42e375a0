#include "completo/tessera_sanitaria.hpp"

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

Entities find_tessera_sanitaria(text::ValidUtf8 valido) {
  const std::string_view t = valido.bytes();
  Entities out;
  auto prossimo = [&](std::size_t pos) {
    const std::size_t p = t.find("80380", pos);
    return p == std::string_view::npos ? NESSUNO : p;
  };
  for (const text::Match& m : modello_tessera_sanitaria().cerca(valido, prossimo))
    aggiungi(out, t, m, MARCATURA_TESSERA, tessera_valida(t.substr(m.start, m.end - m.start)));
  return out;
}

}  // namespace karvelon::detection::completo
