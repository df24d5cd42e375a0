// Payment cards in the full profile: 13 to 19 digits, also in groups split by
// spaces or hyphens (4-4-4-4, 4-6-5, 4-4-4-2 …). A number is reported when it
// passes the Luhn test or a card word stands before it; a barcode (13 digits
// with a right EAN-13 check digit) or an 18-digit payment-notice code is
// reported only after a card word, and nothing after a barcode, payment-
// notice or article word. A number misread by text recognition (look-alike
// letters, broken groups) is reported when its digits pass the Luhn test and
// a card word announces it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "completo/regola.hpp"
#include "karvelon/text/regex.hpp"

namespace karvelon::detection::completo {

// The grouped number that starts at `inizio` (a digit with no word byte
// before it): groups of digits split by one space or one hyphen (the same
// throughout), the first of four digits, then groups of four and a last one
// of one to four, or 4-6-5, or 4-6-4; 13 to 19 digits in all. The longest
// such prefix of the groups found there that passes the Luhn test, else all
// of them when they have such a shape; nothing for a single group.
// `luhn`, when given, tells which of the two was found.
std::optional<text::Match> leggi_carta_a_gruppi(std::string_view testo, std::size_t inizio, bool* luhn = nullptr);

// The number as text recognition leaves it, from `inizio` (a digit, or a
// look-alike letter followed by a digit): pieces of digits and look-alike
// letters split by one or two spaces, full stops or hyphens, up to the
// first piece that runs into a word or the first separator followed by no
// such piece. Found when its 13 to 19 digits pass the Luhn test.
std::optional<text::Match> leggi_carta_letta_male(std::string_view testo, std::size_t inizio);

// Whether `i` follows a separator right after a digit or a look-alike letter
// that ends no word: the reading would start inside a number.
bool continua_un_numero_letto(std::string_view testo, std::size_t i);

// Whether a card word stands among the 50 bytes before `start` with no digit
// between it and `start`, and no barcode, payment-notice or article word.
bool carta_annunciata(std::string_view testo, std::size_t start);

// Whether 13 ASCII digits carry a right EAN-13 check digit.
bool ean13_valido(std::string_view cifre);

// "cc_0", "[CARTA_CREDITO_1]", … in text order.
void trova_carta(const Richiesta& richiesta, Raccolta& trovati);

}  // namespace karvelon::detection::completo
