#include "rules/carta_credito.hpp"

#include <string>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection {

namespace {

// CARTA_CREDITO_REGEX as run. Digits are word characters, so the boundaries
// are the look-arounds on the outer side; the leading look-ahead (an ASCII
// digit or a character outside ASCII) changes nothing but lets PCRE2 skip
// quickly to where a digit can start.
const text::Regex& carta_regex() {
  static const text::Regex re = text::Regex::compile_or_die(
      "(?=[0-9\\x{80}-\\x{10FFFF}])" + std::string(text::NOT_WORD_BEFORE) + "\\p{Nd}{13,19}" +
      std::string(text::NOT_WORD_AFTER));
  return re;
}

}  // namespace

bool validate_luhn(std::string_view candidato) {
  unsigned somma = 0;
  std::size_t cifre = 0;
  for (auto it = candidato.rbegin(); it != candidato.rend(); ++it) {
    if (*it < '0' || *it > '9') continue;
    unsigned d = static_cast<unsigned>(*it - '0');
    if (cifre % 2 == 1) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    somma += d;
    ++cifre;
  }
  return cifre > 0 && somma % 10 == 0;
}

Entities find_carta_credito(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? find_carta_credito(*valido) : Entities{};
}

Entities find_carta_credito(text::ValidUtf8 testo) {
  Entities lista;
  for (const text::Match& m : carta_regex().matches(testo)) {
    const std::size_t lunghezza = m.end - m.start;
    if (lunghezza < 13 || lunghezza > 19) continue;
    aggiungi(lista, testo.bytes(), m, MARCATURA_CC,
             validate_luhn(testo.bytes().substr(m.start, lunghezza)));
  }
  return lista;
}

}  // namespace karvelon::detection
