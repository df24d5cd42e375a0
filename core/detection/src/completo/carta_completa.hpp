// Payment cards in the full profile: 13 to 19 digits, also in groups split by
// spaces or hyphens (4-4-4-4, 4-6-5, 4-4-4-2 …). A number is reported when it
// passes the Luhn test or a card word stands before it; a barcode (13 digits
// with a right EAN-13 check digit) or an 18-digit payment-notice code is
// reported only after a card word, and nothing after a barcode, payment-
// notice or article word.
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
std::optional<text::Match> leggi_carta_a_gruppi(std::string_view testo, std::size_t inizio);

// Whether 13 ASCII digits carry a right EAN-13 check digit.
bool ean13_valido(std::string_view cifre);

// "cc_0", "[CARTA_CREDITO_1]", … in text order.
void trova_carta(const Richiesta& richiesta, Raccolta& trovati);

}  // namespace karvelon::detection::completo
