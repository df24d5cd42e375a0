// Italian IBANs: 27 contiguous upper-case characters, checked with the
// ISO 13616 mod-97 test; misread letters in the check digits, ABI and CAB
// are read as digits before giving up.
#pragma once

#include <optional>
#include <string_view>

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"
#include "karvelon/text/word_runs.hpp"

namespace karvelon::detection {

inline constexpr std::string_view IBAN_REGEX = R"(\bIT[0-9A-Z]{2}[A-Z][0-9A-Z]{10}[A-Z0-9]{12}\b)";

// Spaces and hyphens removed, the rest must be "IT" and 27 bytes; the digit
// form must fit in 128 bits (a longer one fails) and leave 1 modulo 97.
bool validate_iban_checksum(std::string_view candidato);
// The same test with the digit string built digit by digit in 128 bits (the
// form validate_iban_checksum is tested against, and takes for digit strings
// too long to be sure to fit).
bool validate_iban_checksum_cifra_per_cifra(std::string_view candidato);

// Whether the candidate passes once the misread letters in positions 2, 3
// and 5 to 14 are read as digits (false when none was misread).
bool iban_valido_anche_se_letto_male(std::string_view candidato);

// Every match of IBAN_REGEX: "iban_0", "[IBAN_1]", … in text order. Text
// that is not UTF-8 yields nothing.
shared_types::Entities find_iban(std::string_view testo);
shared_types::Entities find_iban(text::ValidUtf8 testo);

// The same rule for one run of word characters (a match can only be a whole
// run): nothing when the run is no match, otherwise whether it is validated.
std::optional<bool> iban_su_parola(std::string_view testo, const text::WordRun& parola);

}  // namespace karvelon::detection
