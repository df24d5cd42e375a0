#include "rules/codice_fiscale.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "rules/entita.hpp"

namespace karvelon::detection {

namespace {

constexpr std::array<std::size_t, 7> POSIZIONI_CIFRA = {6, 7, 9, 10, 12, 13, 14};
constexpr std::array<std::size_t, 9> POSIZIONI_LETTERA = {0, 1, 2, 3, 4, 5, 8, 11, 15};

bool cifra_ascii(char c) { return c >= '0' && c <= '9'; }
bool maiuscola(char c) { return c >= 'A' && c <= 'Z'; }

// The items of CF_REGEX between its boundaries, on 16 ASCII bytes.
bool ha_forma_di_cf(std::string_view p) {
  for (std::size_t i : POSIZIONI_LETTERA)
    if (!maiuscola(p[i])) return false;
  for (std::size_t i : POSIZIONI_CIFRA)
    if (!maiuscola(p[i]) && !cifra_ascii(p[i])) return false;
  return true;
}

// The strict layout. Applied only to matches of CF_REGEX, whose digit
// positions hold A-Z or 0-9, where \d reads exactly 0-9.
bool ha_struttura_stretta(std::string_view codice) {
  if (codice.size() != 16) return false;
  for (std::size_t i : POSIZIONI_CIFRA)
    if (!cifra_ascii(codice[i])) return false;
  for (std::size_t i : POSIZIONI_LETTERA)
    if (codice[i] < 'A' || codice[i] > 'Z') return false;
  return true;
}

}  // namespace

std::optional<char> cifra_da_omocodia(char32_t c) {
  switch (c) {
    case U'L': return '0';
    case U'M': return '1';
    case U'N': return '2';
    case U'P': return '3';
    case U'Q': return '4';
    case U'R': return '5';
    case U'S': return '6';
    case U'T': return '7';
    case U'U': return '8';
    case U'V': return '9';
    default: return std::nullopt;
  }
}

std::optional<char> cifra_da_confusione(char32_t c) {
  switch (c) {
    case U'B': return '8';
    case U'D': return '0';
    case U'G': return '6';
    case U'I': return '1';
    case U'L': return '1';
    case U'O': return '0';
    case U'Q': return '0';
    case U'S': return '5';
    case U'T': return '7';
    case U'Z': return '2';
    default: return std::nullopt;
  }
}

std::optional<char> lettera_da_confusione(char32_t c) {
  switch (c) {
    case U'0': return 'O';
    case U'1': return 'I';
    case U'2': return 'Z';
    case U'5': return 'S';
    case U'6': return 'G';
    case U'8': return 'B';
    default: return std::nullopt;
  }
}

namespace {

// Each byte's value in the checksum at an even and at an odd (0-based)
// position of the first fifteen: 0-9 and A-Z as the table and their order
// say; 0xFF for every other byte.
struct ValoriControllo {
  std::array<std::uint8_t, 256> pari{};
  std::array<std::uint8_t, 256> dispari{};
};

constexpr ValoriControllo costruisci_valori() {
  ValoriControllo v;
  v.pari.fill(0xFF);
  v.dispari.fill(0xFF);
  for (int c = '0'; c <= '9'; ++c) {
    v.dispari[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - '0');
    v.pari[static_cast<std::size_t>(c)] = PARITY_TABLE[static_cast<std::size_t>(c - '0')];
  }
  for (int c = 'A'; c <= 'Z'; ++c) {
    v.dispari[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(c - 'A');
    v.pari[static_cast<std::size_t>(c)] = PARITY_TABLE[static_cast<std::size_t>(c - 'A')];
  }
  return v;
}

constexpr ValoriControllo VALORI = costruisci_valori();

}  // namespace

// One table lookup per character, without a branch per character.
bool validate_cf_checksum(std::string_view codice) {
  if (codice.size() != 16) return false;
  unsigned somma = 0;
  bool fuori = false;
  for (std::size_t i = 0; i < 15; ++i) {
    const auto b = static_cast<unsigned char>(codice[i]);
    const unsigned valore = i % 2 == 0 ? VALORI.pari[b] : VALORI.dispari[b];
    fuori |= valore == 0xFF;
    somma += valore;
  }
  return !fuori && codice[15] == static_cast<char>('A' + somma % 26);
}

namespace {

// The three repairs as byte tables (0: the byte is not repaired), filled
// from the functions above, so they give exactly their answers.
struct Riparazioni {
  std::array<char, 256> omocodia{};
  std::array<char, 256> cifra_confusa{};
  std::array<char, 256> lettera_confusa{};
};

const Riparazioni& riparazioni() {
  static const Riparazioni r = [] {
    Riparazioni t;
    for (char32_t b = 0; b < 256; ++b) {
      t.omocodia[b] = cifra_da_omocodia(b).value_or('\0');
      t.cifra_confusa[b] = cifra_da_confusione(b).value_or('\0');
      t.lettera_confusa[b] = lettera_da_confusione(b).value_or('\0');
    }
    return t;
  }();
  return r;
}

}  // namespace

std::optional<Validazione> come_validato(std::string_view codice) {
  if (validate_cf_checksum(codice)) return Validazione::Diretta;
  // Sixteen characters are needed. A code of 16 characters that is not 16
  // ASCII bytes keeps a character outside ASCII through both repairs, which
  // only ever write ASCII, so its checksum cannot pass: it is refused here.
  if (codice.size() != 16) return std::nullopt;
  for (char c : codice)
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  const Riparazioni& r = riparazioni();

  // Omocodia pass.
  {
    std::array<char, 16> riparato;
    std::copy(codice.begin(), codice.end(), riparato.begin());
    int sostituzioni = 0;
    for (std::size_t i : POSIZIONI_CIFRA) {
      if (cifra_ascii(riparato[i])) continue;
      if (const char d = r.omocodia[static_cast<unsigned char>(riparato[i])]; d != '\0') {
        riparato[i] = d;
        ++sostituzioni;
      }
    }
    if (sostituzioni >= 1 && sostituzioni <= 7 &&
        validate_cf_checksum(std::string_view(riparato.data(), riparato.size())))
      return Validazione::Omocodia;
  }
  // Confusion pass.
  {
    std::array<char, 16> riparato;
    std::copy(codice.begin(), codice.end(), riparato.begin());
    int sostituzioni = 0;
    for (std::size_t i : POSIZIONI_CIFRA) {
      if (cifra_ascii(riparato[i])) continue;
      if (const char d = r.cifra_confusa[static_cast<unsigned char>(riparato[i])]; d != '\0') {
        riparato[i] = d;
        ++sostituzioni;
      }
    }
    for (std::size_t i : POSIZIONI_LETTERA) {
      if (!cifra_ascii(riparato[i])) continue;
      if (const char l = r.lettera_confusa[static_cast<unsigned char>(riparato[i])]; l != '\0') {
        riparato[i] = l;
        ++sostituzioni;
      }
    }
    if (sostituzioni >= 1 && sostituzioni <= 3 &&
        validate_cf_checksum(std::string_view(riparato.data(), riparato.size())))
      return Validazione::Confusione;
  }
  return std::nullopt;
}

shared_types::Entities find_codice_fiscale(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? find_codice_fiscale(*valido) : shared_types::Entities{};
}

// Every item of CF_REGEX matches only word characters and \b stands on both
// sides, so a match is a whole run of word characters: 16 ASCII bytes in
// the code's layout.
std::optional<bool> cf_su_parola(std::string_view testo, const text::WordRun& parola) {
  if (parola.end - parola.start != 16) return std::nullopt;
  const std::string_view codice = testo.substr(parola.start, 16);
  if (!text::is_ascii(codice) || !ha_forma_di_cf(codice)) return std::nullopt;
  const auto v = come_validato(codice);
  if (!v && !ha_struttura_stretta(codice)) return std::nullopt;
  return v.has_value();
}

shared_types::Entities find_codice_fiscale(text::ValidUtf8 testo) {
  shared_types::Entities lista;
  text::for_each_word_run(testo, 16, [&](const text::WordRun& p) {
    if (const auto v = cf_su_parola(testo.bytes(), p)) aggiungi(lista, testo.bytes(), {p.start, p.end}, MARCATURA_CF, *v);
  });
  return lista;
}

}  // namespace karvelon::detection
