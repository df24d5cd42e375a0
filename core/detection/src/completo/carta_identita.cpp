#include "completo/carta_identita.hpp"

#include <optional>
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

// The pattern read by hand at `p`: every choice it has is decided by the
// next byte, so one pass over at most eleven bytes gives its match.
std::optional<text::Match> carta_identita_a(std::string_view t, std::size_t p) {
  auto lettera = [&](std::size_t k) { return k < t.size() && t[k] >= 'A' && t[k] <= 'Z'; };
  if (parola_prima_di(t, p) || !lettera(p) || !lettera(p + 1)) return std::nullopt;
  std::size_t k = p + 2;
  if (k < t.size() && t[k] == ' ') ++k;
  bool cifra = false;
  for (std::size_t i = 0; i < 5; ++i, ++k) {
    if (k >= t.size() || cifra_letta(t[k]) < 0) return std::nullopt;
    cifra = cifra || cifra_ascii(t[k]);
  }
  if (!cifra) return std::nullopt;
  if (k < t.size() && t[k] == ' ') ++k;
  if (!lettera(k) || !lettera(k + 1) || parola_da(t, k + 2)) return std::nullopt;
  return text::Match{p, k + 2};
}

Entities find_carta_identita(text::ValidUtf8 valido) {
  return find_carta_identita(valido, inizi_di_parola(valido, due_maiuscole_e_cifra));
}

Entities find_carta_identita(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  const std::string_view t = valido.bytes();
  Entities out;
  for (const text::Match& m : cerca_con(posti, [&](std::size_t p) { return carta_identita_a(t, p); }))
    aggiungi(out, t, m, MARCATURA_CARTA_IDENTITA, false);
  return out;
}

}  // namespace karvelon::detection::completo
