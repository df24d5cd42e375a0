#include "rules/carta_credito.hpp"

#include <string>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection {

namespace {

// Decimal digits are word characters and \b stands on both sides, so a match
// is a whole run of word characters made of 13 to 19 decimal digits. A run
// with characters outside ASCII is put to the class itself.
const text::Regex& solo_cifre() {
  static const text::Regex re = text::Regex::compile_or_die(std::string(text::DIGIT_CLASS) + "{13,19}");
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

shared_types::Entities find_carta_credito(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? find_carta_credito(*valido) : shared_types::Entities{};
}

std::optional<bool> carta_su_parola(std::string_view testo, const text::WordRun& parola) {
  // The match must also be 13 to 19 bytes long; a run of 13 to 19 digits is
  // at least 13 bytes, so only runs of 13 to 19 bytes can give one.
  const std::size_t lunghezza = parola.end - parola.start;
  if (lunghezza < 13 || lunghezza > 19) return std::nullopt;
  const std::string_view candidato = testo.substr(parola.start, lunghezza);
  if (text::is_ascii(candidato)) {
    for (char c : candidato)
      if (c < '0' || c > '9') return std::nullopt;
  } else if (!solo_cifre().matches_whole(candidato)) {
    return std::nullopt;
  }
  return validate_luhn(candidato);
}

shared_types::Entities find_carta_credito(text::ValidUtf8 testo) {
  shared_types::Entities lista;
  text::for_each_word_run(testo, 13, [&](const text::WordRun& p) {
    if (const auto v = carta_su_parola(testo.bytes(), p)) aggiungi(lista, testo.bytes(), {p.start, p.end}, MARCATURA_CC, *v);
  });
  return lista;
}

}  // namespace karvelon::detection
