// Italian VAT numbers (partita IVA): eleven digits, the last a check digit.
// The pattern also takes the ten letters that text recognition reads in
// place of digits; every match is reported, validated when the check digit
// is right as read or once those letters are read as digits.
#pragma once

#include <optional>
#include <string_view>

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"
#include "karvelon/text/word_runs.hpp"

namespace karvelon::detection {

inline constexpr std::string_view PI_REGEX = R"(\b[0-9OIDQLZSGTB]{11}\b)";

// The standard check-digit test on exactly 11 ASCII digits.
bool validate_pi_checksum(std::string_view candidato);

// Whether the candidate passes once every misread letter is read as its
// digit (false when nothing was misread).
bool piva_valida_anche_se_letta_male(std::string_view candidato);

// Every match of PI_REGEX: "pi_0", "[PARTITA_IVA_1]", … in text order. Text
// that is not UTF-8 yields nothing.
shared_types::Entities find_partita_iva(std::string_view testo);
shared_types::Entities find_partita_iva(text::ValidUtf8 testo);

// The same rule for one run of word characters (a match can only be a whole
// run): nothing when the run is no match, otherwise whether it is validated.
std::optional<bool> pi_su_parola(std::string_view testo, const text::WordRun& parola);

}  // namespace karvelon::detection
