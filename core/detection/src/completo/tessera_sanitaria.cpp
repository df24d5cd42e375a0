/*
 * Finds health card numbers by trying candidate places, reading the pattern by hand, then running
 * the Luhn test on the digits as read. forse_tessera screens places cheaply, tessera_a reads the
 * 80380 prefix and fifteen more read digits with optional space or full stop between them,
 * riscontri_tessera_sanitaria pairs each span with its check result, and find_tessera_sanitaria
 * builds entities from those with one shared marking.
 */
#include "completo/tessera_sanitaria.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_TESSERA{"tessera_sanitaria_", "[TESSERA_SANITARIA_", shared_types::EntityCategory::TesseraSanitaria};

}  // namespace

const ModelloAncorato& modello_tessera_sanitaria() {
  static const ModelloAncorato modello(std::string(text::NOT_WORD_BEFORE) + "[8B][ .]?[0O][ .]?3[ .]?[8B][ .]?[0O](?:[ .]?" +
                                       std::string(CIFRA_LETTA) + "){15}" + std::string(text::NOT_WORD_AFTER));
  return modello;
}

bool tessera_valida(std::string_view numero) {
  // The digits as read, in place (a 21st already makes it false).
  std::array<int, 21> cifre;
  std::size_t n = 0;
  for (char c : numero)
    if (const int d = cifra_letta(c); d >= 0) {
      if (n == cifre.size()) return false;
      cifre[n++] = d;
    }
  // Exactly twenty digits are needed: a number with fewer read digits fails here.
  if (n != 20) return false;
  int somma = 0;
  // i counts from the last digit, so every second digit from the right is doubled, and 9 is taken
  // off past 9 (7 becomes 14, then 5); the check digit itself is never doubled.
  for (std::size_t i = 0; i < n; ++i) {
    int d = cifre[n - 1 - i];
    if (i % 2 == 1) d = d * 2 > 9 ? d * 2 - 9 : d * 2;
    somma += d;
  }
  return somma % 10 == 0;
}

// The pattern read by hand at `p`, a chain of steps (see `passo`).
std::optional<text::Match> tessera_a(std::string_view t, std::size_t p) {
  auto otto = [](char c) { return c == '8' || c == 'B'; };
  auto zero = [](char c) { return c == '0' || c == 'O'; };
  auto tre = [](char c) { return c == '3'; };
  auto letta = [](char c) { return cifra_letta(c) >= 0; };
  // `p` must lie inside `t`, since t[p] is read unchecked; a word byte before it rules the place
  // out.
  if (parola_prima_di(t, p) || !otto(t[p])) return std::nullopt;
  std::size_t k = p + 1;
  if (!passo(t, k, " .", zero) || !passo(t, k, " .", tre) || !passo(t, k, " .", otto) || !passo(t, k, " .", zero))
    return std::nullopt;
  for (int i = 0; i < 15; ++i)
    if (!passo(t, k, " .", letta)) return std::nullopt;
  // A match that runs on into a word is dropped.
  if (parola_da(t, k)) return std::nullopt;
  return text::Match{p, k};
}

// Where a number may begin: 8 or B with a 3 two to four bytes on.
bool forse_tessera(std::string_view t, std::size_t p) {
  if (t[p] != '8' && t[p] != 'B') return false;
  // The 3 is the third prefix digit; each of the two bytes before it may be followed by one
  // separator, so it lies at p+2 ("803") up to p+4 ("8 0 3").
  for (std::size_t k = p + 2; k < t.size() && k <= p + 4; ++k)
    if (t[k] == '3') return true;
  return false;
}

shared_types::Entities find_tessera_sanitaria(text::ValidUtf8 valido) {
  return find_tessera_sanitaria(valido, inizi_di_parola(valido, forse_tessera));
}

std::vector<Riscontro> riscontri_tessera_sanitaria(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  const std::string_view t = valido.bytes();
  std::vector<Riscontro> out;
  for (const text::Match& m : cerca_con(posti, [&](std::size_t p) { return tessera_a(t, p); }))
    out.push_back({m, tessera_valida(t.substr(m.start, m.end - m.start))});
  return out;
}

shared_types::Entities find_tessera_sanitaria(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  shared_types::Entities out;
  for (const Riscontro& r : riscontri_tessera_sanitaria(valido, posti)) aggiungi(out, valido.bytes(), r.span, MARCATURA_TESSERA, r.validato);
  return out;
}

const Marcatura& marcatura_tessera_sanitaria() { return MARCATURA_TESSERA; }

}  // namespace karvelon::detection::completo
