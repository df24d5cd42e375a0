#include "rules/iban.hpp"

#include <array>
#include <string>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/unicode_pattern.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection {

namespace {

const text::Regex& iban_regex() {
  static const text::Regex re = text::Regex::compile_or_die(
      std::string(text::NOT_WORD_BEFORE) + "IT[0-9A-Z]{2}[A-Z][0-9A-Z]{10}[A-Z0-9]{12}" +
      std::string(text::NOT_WORD_AFTER));
  return re;
}

constexpr std::array<std::size_t, 12> POSIZIONI_CORREGGIBILI = {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

}  // namespace

bool validate_iban_checksum(std::string_view candidato) {
  std::string compatto;
  compatto.reserve(candidato.size());
  for (char c : candidato)
    if (c != ' ' && c != '-') compatto.push_back(c);
  if (compatto.size() < 2 || compatto.compare(0, 2, "IT") != 0 || compatto.size() != 27) return false;

  const std::string riordinato = compatto.substr(4) + compatto.substr(0, 4);
  // Each byte that is not a digit becomes the decimal digits of its code
  // minus 55, on eight bits (A → 10 … Z → 35).
  constexpr unsigned __int128 MASSIMO = ~static_cast<unsigned __int128>(0);
  unsigned __int128 valore = 0;
  auto aggiungi_cifra = [&](unsigned d) {
    if (valore > (MASSIMO - d) / 10) return false;
    valore = valore * 10 + d;
    return true;
  };
  for (char c : riordinato) {
    if (c >= '0' && c <= '9') {
      if (!aggiungi_cifra(static_cast<unsigned>(c - '0'))) return false;
      continue;
    }
    const unsigned codice = static_cast<unsigned char>(static_cast<unsigned char>(c) - 55);
    const std::string cifre = std::to_string(codice);
    for (char d : cifre)
      if (!aggiungi_cifra(static_cast<unsigned>(d - '0'))) return false;
  }
  return valore % 97 == 1;
}

bool iban_valido_anche_se_letto_male(std::string_view candidato) {
  // Twenty-seven characters: 27 bytes, all ASCII (27 characters of which one
  // is not ASCII are more than 27 bytes, and stay so after the correction).
  if (candidato.size() != 27) return false;
  for (char c : candidato)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  std::string corretto(candidato);
  bool cambiato = false;
  for (std::size_t i : POSIZIONI_CORREGGIBILI) {
    const char c = corretto[i];
    if (c >= '0' && c <= '9') continue;
    if (const auto d = cifra_da_confusione(static_cast<unsigned char>(c))) {
      corretto[i] = *d;
      cambiato = true;
    }
  }
  return cambiato && validate_iban_checksum(corretto);
}

Entities find_iban(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? find_iban(*valido) : Entities{};
}

Entities find_iban(text::ValidUtf8 testo) {
  Entities lista;
  for (const text::Match& m : iban_regex().matches(testo)) {
    const std::string_view candidato = testo.bytes().substr(m.start, m.end - m.start);
    const bool validated =
        validate_iban_checksum(candidato) || iban_valido_anche_se_letto_male(candidato);
    aggiungi(lista, testo.bytes(), m, MARCATURA_IBAN, validated);
  }
  return lista;
}

}  // namespace karvelon::detection
