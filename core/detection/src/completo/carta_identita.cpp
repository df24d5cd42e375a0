#include "completo/carta_identita.hpp"

#include <string>

#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_CARTA_IDENTITA{"carta_identita_", "[CARTA_IDENTITA_", EntityCategory::CartaIdentita};

}  // namespace

const ModelloAncorato& modello_carta_identita() {
  static const ModelloAncorato modello([] {
    const std::string c(CIFRA_LETTA);
    return std::string(text::NOT_WORD_BEFORE) + "[A-Z]{2} ?(?=" + c + "{0,4}[0-9])" + c + "{5} ?[A-Z]{2}" +
           std::string(text::NOT_WORD_AFTER);
  }());
  return modello;
}

Entities find_carta_identita(text::ValidUtf8 valido) {
  const std::string_view t = valido.bytes();
  Entities out;
  for (const text::Match& m :
       modello_carta_identita().cerca(valido, [&](std::size_t pos) { return prossime_due_maiuscole(t, pos); }))
    aggiungi(out, t, m, MARCATURA_CARTA_IDENTITA, false);
  return out;
}

}  // namespace karvelon::detection::completo
