#include "completo/targa.hpp"

#include <optional>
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
    return std::string(text::NOT_WORD_BEFORE) + l + "[ .]?" + l + "[ .\\-]?(?=(?:" + c + "[ .]?){0,2}[0-9])" + c +
           "[ .]?" + c + "[ .]?" + c + "[ .\\-]?" + l + "[ .]?" + l + std::string(text::NOT_WORD_AFTER);
  }());
  return modello;
}

// The pattern read by hand at `p`.
std::optional<text::Match> targa_a(std::string_view t, std::size_t p) {
  auto lettera = [](char c) { return c >= 'A' && c <= 'Z' && c != 'I' && c != 'O' && c != 'Q' && c != 'U'; };
  return lettere_cifre_lettere(t, p, lettera, 3, true);
}

Entities find_targa(text::ValidUtf8 valido) {
  return find_targa(valido, inizi_di_parola(valido, maiuscola_e_cifra));
}

Entities find_targa(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  const std::string_view t = valido.bytes();
  Entities out;
  for (const text::Match& m : cerca_con(posti, [&](std::size_t p) { return targa_a(t, p); }))
    aggiungi(out, t, m, MARCATURA_TARGA, false);
  return out;
}

}  // namespace karvelon::detection::completo
