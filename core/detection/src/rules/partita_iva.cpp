#include "rules/partita_iva.hpp"

#include <array>
#include <string>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/unicode_pattern.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection {

namespace {

// PI_REGEX as run: every item matches only word characters, so the
// boundaries are the look-arounds on the outer side.
const text::Regex& pi_regex() {
  static const text::Regex re = text::Regex::compile_or_die(std::string(text::NOT_WORD_BEFORE) +
                                                            "[0-9OIDQLZSGTB]{11}" +
                                                            std::string(text::NOT_WORD_AFTER));
  return re;
}

}  // namespace

bool validate_pi_checksum(std::string_view candidato) {
  if (candidato.size() != 11) return false;
  for (char c : candidato)
    if (c < '0' || c > '9') return false;
  unsigned somma = 0;
  for (std::size_t i = 0; i < 10; ++i) {
    const unsigned d = static_cast<unsigned>(candidato[i] - '0');
    if (i % 2 == 0) {
      somma += d;
    } else {
      const unsigned doppio = 2 * d;
      somma += doppio < 10 ? doppio : doppio - 9;
    }
  }
  return (10 - somma % 10) % 10 == static_cast<unsigned>(candidato[10] - '0');
}

bool piva_valida_anche_se_letta_male(std::string_view candidato) {
  // Eleven characters are needed; eleven that are not eleven ASCII bytes keep
  // a character outside ASCII after the correction, and fail the check.
  if (candidato.size() != 11) return false;
  std::array<char, 11> corretto;
  bool cambiato = false;
  for (std::size_t i = 0; i < 11; ++i) {
    const auto b = static_cast<unsigned char>(candidato[i]);
    const auto d = b < 0x80 ? cifra_da_confusione(b) : std::nullopt;
    corretto[i] = d ? *d : candidato[i];
    cambiato = cambiato || corretto[i] != candidato[i];
  }
  return cambiato && validate_pi_checksum(std::string_view(corretto.data(), corretto.size()));
}

Entities find_partita_iva(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? find_partita_iva(*valido) : Entities{};
}

Entities find_partita_iva(text::ValidUtf8 testo) {
  Entities lista;
  for (const text::Match& m : pi_regex().matches(testo)) {
    const std::string_view candidato = testo.bytes().substr(m.start, m.end - m.start);
    const bool validated =
        validate_pi_checksum(candidato) || piva_valida_anche_se_letta_male(candidato);
    aggiungi(lista, testo.bytes(), m, MARCATURA_PI, validated);
  }
  return lista;
}

}  // namespace karvelon::detection
