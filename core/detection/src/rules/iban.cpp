#include "rules/iban.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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

// Eight bytes in memory order, the first in the lowest byte.
std::uint64_t otto_byte(const char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

// Whether each of the eight bytes is an ASCII digit: adding 0x46 carries
// past 0x7F exactly from the bytes above '9', taking 0x30 away borrows into
// (or leaves set) the top bit exactly of the bytes below '0' (or from 0x80).
bool otto_cifre(std::uint64_t v) {
  constexpr std::uint64_t ALTI = 0x8080808080808080u;
  return ((((v & ~ALTI) + 0x4646464646464646u) | (v - 0x3030303030303030u) | v) & ALTI) == 0;
}

// The number the eight digits write, the first the most significant:
// pairs, then fours, then all eight.
std::uint64_t valore_otto_cifre(std::uint64_t v) {
  v -= 0x3030303030303030u;
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
  return (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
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
  // The usual candidate: "IT", two digits, an upper-case letter, 22 digits.
  // It is its own compact form, and its digit string (the letter's code,
  // the 22 digits, 18 29 for "IT", the two digits) is read in place, eight
  // digits a step.
  if (candidato.size() == 27 && candidato[0] == 'I' && candidato[1] == 'T') {
    const char* const p = candidato.data();
    const unsigned lettera = static_cast<unsigned char>(p[4]);
    const std::uint64_t a = otto_byte(p + 5), b = otto_byte(p + 13), c = otto_byte(p + 19);
    const unsigned c2 = static_cast<unsigned char>(p[2]), c3 = static_cast<unsigned char>(p[3]);
    if (lettera - 'A' < 26u && c2 - '0' < 10u && c3 - '0' < 10u && otto_cifre(a) && otto_cifre(b) && otto_cifre(c)) {
      std::uint64_t resto = lettera - 55u;
      resto = (resto * 100'000'000 + valore_otto_cifre(a)) % 97;
      resto = (resto * 100'000'000 + valore_otto_cifre(b)) % 97;
      resto = (resto * 1'000'000 + valore_otto_cifre(c) % 1'000'000) % 97;  // bytes 21 to 26
      resto = (resto * 1'000'000 + 182'900 + (c2 - '0') * 10u + (c3 - '0')) % 97;
      return resto == 1;
    }
    // Other runs of 27 digits and upper-case letters after "IT" (a letter
    // among the digits): each letter is two digits, so eleven letters or
    // fewer make at most 38, and the remainder is taken byte by byte in
    // place, reduced every eight bytes (97 times 100^8 fits in 64 bits).
    std::uint64_t resto = 0;
    unsigned lettere = 0;
    bool altri = false;
    for (std::size_t i = 0; i < 27; ++i) {
      const unsigned x = static_cast<unsigned char>(p[i < 23 ? i + 4 : i - 23]);  // the first four moved to the end
      const bool cifra = x - '0' < 10u;
      const bool maiuscola = x - 'A' < 26u;
      altri |= !(cifra || maiuscola);
      lettere += maiuscola;
      resto = resto * (cifra ? 10u : 100u) + (cifra ? x - '0' : x - 55u);
      if ((i & 7) == 7) resto %= 97;
    }
    if (!altri && lettere <= 11) return resto % 97 == 1;
  }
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
