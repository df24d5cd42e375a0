/*
 * Finds identity card numbers (two capitals, five digits or look-alike letters, two capitals) in
 * two ways: as a pattern for the anchored matcher, and as a reading by hand tried at each place
 * given. riscontri_carta_identita gathers the readings by hand as findings that are not validated,
 * and find_carta_identita turns them into entities under this file's marking, from the places
 * given or from the word starts where maiuscola_e_cifra holds.
 */
#include "completo/carta_identita.hpp"

#include <optional>
#include <string>

#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_CARTA_IDENTITA{"carta_identita_", "[CARTA_IDENTITA_", shared_types::EntityCategory::CartaIdentita};

}  // namespace

const ModelloAncorato& modello_carta_identita() {
  // Built once, on the first call. The lookahead needs an ASCII digit among the five middle
  // characters, so a run of look-alike letters alone never matches.
  static const ModelloAncorato modello([] {
    const std::string c(CIFRA_LETTA);
    return std::string(text::NOT_WORD_BEFORE) + "[A-Z][ .]?[A-Z][ .]?(?=(?:" + c + "[ .]?){0,4}[0-9])" + c + "(?:[ .]?" +
           c + "){4}[ .]?[A-Z][ .]?[A-Z]" + std::string(text::NOT_WORD_AFTER);
  }());
  return modello;
}

// The pattern read by hand at `p`.
std::optional<text::Match> carta_identita_a(std::string_view t, std::size_t p) {
  return lettere_cifre_lettere(t, p, [](char c) { return c >= 'A' && c <= 'Z'; }, 5, false);
}

shared_types::Entities find_carta_identita(text::ValidUtf8 valido) {
  return find_carta_identita(valido, inizi_di_parola(valido, maiuscola_e_cifra));
}

std::vector<Riscontro> riscontri_carta_identita(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  const std::string_view t = valido.bytes();
  std::vector<Riscontro> out;
  for (const text::Match& m : cerca_con(posti, [&](std::size_t p) { return carta_identita_a(t, p); }))
    out.push_back({m, false});
  return out;
}

shared_types::Entities find_carta_identita(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  shared_types::Entities out;
  for (const Riscontro& r : riscontri_carta_identita(valido, posti)) aggiungi(out, valido.bytes(), r.span, MARCATURA_CARTA_IDENTITA, r.validato);
  return out;
}

const Marcatura& marcatura_carta_identita() { return MARCATURA_CARTA_IDENTITA; }

}  // namespace karvelon::detection::completo
