// Payment-card numbers: a run of 13 to 19 decimal digits standing alone,
// validated by the Luhn test. Brands and issuer prefixes are not checked.
#pragma once

#include <optional>
#include <string_view>

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"
#include "karvelon/text/word_runs.hpp"

namespace karvelon::detection {

inline constexpr std::string_view CARTA_CREDITO_REGEX = R"(\b\d{13,19}\b)";

// The Luhn test on the ASCII digits of the candidate (others are ignored;
// none at all is false).
bool validate_luhn(std::string_view candidato);

// Every match of CARTA_CREDITO_REGEX of 13 to 19 bytes: "cc_0",
// "[CARTA_CREDITO_1]", … in text order. Text that is not UTF-8 yields nothing.
shared_types::Entities find_carta_credito(std::string_view testo);
shared_types::Entities find_carta_credito(text::ValidUtf8 testo);

// The same rule for one run of word characters (a match can only be a whole
// run): nothing when the run is no match, otherwise whether it is validated.
std::optional<bool> carta_su_parola(std::string_view testo, const text::WordRun& parola);

}  // namespace karvelon::detection
