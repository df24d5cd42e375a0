#include "completo/targa.hpp"

#include <string>

#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_TARGA{"targa_", "[TARGA_", EntityCategory::Targa};

}  // namespace

const ModelloAncorato& modello_targa() {
  static const ModelloAncorato modello([] {
    const std::string l = "[A-HJ-NPR-TV-Z]";
    const std::string c(CIFRA_LETTA);
    return std::string(text::NOT_WORD_BEFORE) + l + l + "[ \\-]?(?=" + c + "{0,2}[0-9])" + c + c + c +
           "[ \\-]?" + l + l + std::string(text::NOT_WORD_AFTER);
  }());
  return modello;
}

Entities find_targa(text::ValidUtf8 valido) {
  const std::string_view t = valido.bytes();
  Entities out;
  for (const text::Match& m :
       modello_targa().cerca(valido, [&](std::size_t pos) { return prossime_due_maiuscole(t, pos); }))
    aggiungi(out, t, m, MARCATURA_TARGA, false);
  return out;
}

}  // namespace karvelon::detection::completo
