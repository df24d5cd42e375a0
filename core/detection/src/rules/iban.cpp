#include "rules/iban.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "rules/codice_fiscale.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection {

namespace {

bool cifra_o_maiuscola(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// The items of IBAN_REGEX between its boundaries, on 27 ASCII bytes.
bool ha_forma_di_iban(std::string_view p) {
  if (p[0] != 'I' || p[1] != 'T' || p[4] < 'A' || p[4] > 'Z') return false;
  for (std::size_t i = 2; i < 27; ++i)
    if (!cifra_o_maiuscola(p[i])) return false;
  return true;
}

constexpr std::array<std::size_t, 12> POSIZIONI_CORREGGIBILI = {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

}  // namespace

namespace {

// The compact form: spaces and hyphens removed; it must be "IT…", 27 bytes.
bool compatta(std::string_view candidato, std::array<char, 27>& compatto) {
  std::size_t n = 0;
  for (char c : candidato) {
    if (c == ' ' || c == '-') continue;
    if (n == compatto.size()) return false;
    compatto[n++] = c;
  }
  return n == 27 && compatto[0] == 'I' && compatto[1] == 'T';
}

// The code of a byte that is not a digit: its value minus 55, on eight bits
// (A → 10 … Z → 35).
unsigned codice_di(char c) { return static_cast<unsigned char>(static_cast<unsigned char>(c) - 55); }

}  // namespace

bool validate_iban_checksum_cifra_per_cifra(std::string_view candidato) {
  std::array<char, 27> compatto;
  if (!compatta(candidato, compatto)) return false;

  // The first four moved to the end; each byte that is not a digit becomes
  // the decimal digits of its code. The digit string must fit in 128 bits.
  constexpr unsigned __int128 MASSIMO = ~static_cast<unsigned __int128>(0);
  constexpr unsigned __int128 DECIMO = MASSIMO / 10;
  constexpr unsigned RESTO = static_cast<unsigned>(MASSIMO % 10);
  unsigned __int128 valore = 0;
  auto aggiungi_cifra = [&](unsigned d) {  // false when 10 * valore + d exceeds 128 bits
    if (valore > DECIMO || (valore == DECIMO && d > RESTO)) return false;
    valore = valore * 10 + d;
    return true;
  };
  for (std::size_t k = 0; k < 27; ++k) {
    const char c = compatto[(k + 4) % 27];
    if (c >= '0' && c <= '9') {
      if (!aggiungi_cifra(static_cast<unsigned>(c - '0'))) return false;
      continue;
    }
    const unsigned codice = codice_di(c);
    if (codice >= 100 && !aggiungi_cifra(codice / 100)) return false;
    if (codice >= 10 && !aggiungi_cifra(codice / 10 % 10)) return false;
    if (!aggiungi_cifra(codice % 10)) return false;
  }
  return valore % 97 == 1;
}

bool validate_iban_checksum(std::string_view candidato) {
  std::array<char, 27> compatto;
  if (!compatta(candidato, compatto)) return false;
  // A digit string of at most 38 digits is below 10^38 < 2^128, so it always
  // fits, and its remainder is taken as it is read: the bytes' digits are
  // gathered in 64 bits and reduced modulo 97 before another byte's (at
  // most three digits) could overflow them. Longer digit strings (more than
  // eleven bytes that are not digits) take the digit-by-digit form, which
  // tells whether they fit.
  std::size_t cifre = 0;
  std::uint64_t resto = 0;
  for (std::size_t k = 0; k < 27; ++k) {
    const char c = compatto[(k + 4) % 27];
    if (resto >= (std::uint64_t{1} << 50)) resto %= 97;
    if (c >= '0' && c <= '9') {
      resto = resto * 10 + static_cast<unsigned>(c - '0');
      ++cifre;
      continue;
    }
    const unsigned codice = codice_di(c);
    const std::size_t quante = codice >= 100 ? 3 : codice >= 10 ? 2 : 1;
    resto = resto * (quante == 3 ? 1000 : quante == 2 ? 100 : 10) + codice;
    cifre += quante;
  }
  if (cifre > 38) return validate_iban_checksum_cifra_per_cifra(candidato);
  return resto % 97 == 1;
}

bool iban_valido_anche_se_letto_male(std::string_view candidato) {
  // Twenty-seven characters: 27 bytes, all ASCII (27 characters of which one
  // is not ASCII are more than 27 bytes, and stay so after the correction).
  if (candidato.size() != 27) return false;
  for (char c : candidato)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  std::array<char, 27> corretto;
  std::copy(candidato.begin(), candidato.end(), corretto.begin());
  bool cambiato = false;
  for (std::size_t i : POSIZIONI_CORREGGIBILI) {
    const char c = corretto[i];
    if (c >= '0' && c <= '9') continue;
    if (const auto d = cifra_da_confusione(static_cast<unsigned char>(c))) {
      corretto[i] = *d;
      cambiato = true;
    }
  }
  return cambiato && validate_iban_checksum(std::string_view(corretto.data(), corretto.size()));
}

shared_types::Entities find_iban(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? find_iban(*valido) : shared_types::Entities{};
}

// IBAN_REGEX's items match only word characters, between two \b: a match is
// a whole run of word characters, 27 ASCII bytes in the IBAN's layout.
std::optional<bool> iban_su_parola(std::string_view testo, const text::WordRun& parola) {
  if (parola.end - parola.start != 27) return std::nullopt;
  const std::string_view candidato = testo.substr(parola.start, 27);
  if (!text::is_ascii(candidato) || !ha_forma_di_iban(candidato)) return std::nullopt;
  return validate_iban_checksum(candidato) || iban_valido_anche_se_letto_male(candidato);
}

shared_types::Entities find_iban(text::ValidUtf8 testo) {
  shared_types::Entities lista;
  text::for_each_word_run(testo, 27, [&](const text::WordRun& p) {
    if (const auto v = iban_su_parola(testo.bytes(), p)) aggiungi(lista, testo.bytes(), {p.start, p.end}, MARCATURA_IBAN, *v);
  });
  return lista;
}

}  // namespace karvelon::detection
