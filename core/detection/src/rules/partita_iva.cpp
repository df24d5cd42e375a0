#include "rules/partita_iva.hpp"

#include <array>
#include <string>

#include "rules/codice_fiscale.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection {

namespace {

bool cifra_o_lettera_confusa(char c) { return (c >= '0' && c <= '9') || cifra_da_confusione(static_cast<unsigned char>(c)); }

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

shared_types::Entities find_partita_iva(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? find_partita_iva(*valido) : shared_types::Entities{};
}

// PI_REGEX's items match only word characters, between two \b: a match is
// a whole run of word characters, 11 ASCII bytes of the class.
std::optional<bool> pi_su_parola(std::string_view testo, const text::WordRun& parola) {
  if (parola.end - parola.start != 11) return std::nullopt;
  const std::string_view candidato = testo.substr(parola.start, 11);
  for (char c : candidato)
    if (!cifra_o_lettera_confusa(c)) return std::nullopt;
  return validate_pi_checksum(candidato) || piva_valida_anche_se_letta_male(candidato);
}

shared_types::Entities find_partita_iva(text::ValidUtf8 testo) {
  shared_types::Entities lista;
  text::for_each_word_run(testo, 11, [&](const text::WordRun& p) {
    if (const auto v = pi_su_parola(testo.bytes(), p)) aggiungi(lista, testo.bytes(), {p.start, p.end}, MARCATURA_PI, *v);
  });
  return lista;
}

}  // namespace karvelon::detection
