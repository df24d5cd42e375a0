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
    return std::string(text::NOT_WORD_BEFORE) + l + l + "[ \\-]?(?=" + c + "{0,2}[0-9])" + c + c + c +
           "[ \\-]?" + l + l + std::string(text::NOT_WORD_AFTER);
  }());
  return modello;
}

// The pattern read by hand at `p`: every choice it has is decided by the
// next byte, so one pass over at most eleven bytes gives its match.
std::optional<text::Match> targa_a(std::string_view t, std::size_t p) {
  auto lettera = [&](std::size_t k) {
    const char c = k < t.size() ? t[k] : '\0';
    return c >= 'A' && c <= 'Z' && c != 'I' && c != 'O' && c != 'Q' && c != 'U';
  };
  auto separatore = [&](std::size_t k) { return k < t.size() && (t[k] == ' ' || t[k] == '-'); };
  if (parola_prima_di(t, p) || !lettera(p) || !lettera(p + 1)) return std::nullopt;
  std::size_t k = p + 2;
  if (separatore(k)) ++k;
  bool cifra = false;
  for (std::size_t i = 0; i < 3; ++i, ++k) {
    if (k >= t.size() || cifra_letta(t[k]) < 0) return std::nullopt;
    cifra = cifra || cifra_ascii(t[k]);
  }
  if (!cifra) return std::nullopt;
  if (separatore(k)) ++k;
  if (!lettera(k) || !lettera(k + 1) || parola_da(t, k + 2)) return std::nullopt;
  return text::Match{p, k + 2};
}

Entities find_targa(text::ValidUtf8 valido) {
  return find_targa(valido, inizi_di_parola(valido, due_maiuscole_e_cifra));
}

Entities find_targa(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  const std::string_view t = valido.bytes();
  Entities out;
  for (const text::Match& m : cerca_con(posti, [&](std::size_t p) { return targa_a(t, p); }))
    aggiungi(out, t, m, MARCATURA_TARGA, false);
  return out;
}

}  // namespace karvelon::detection::completo
