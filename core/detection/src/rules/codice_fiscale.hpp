// Codici fiscali of natural persons (16 characters): found by pattern,
// accepted when the check character is right as written, after reading
// omocodia letters as digits, or after correcting at most three characters
// that text recognition confuses; a code that passes no check is still
// reported, unvalidated, when it has digits in all seven digit positions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"
#include "karvelon/text/word_runs.hpp"

namespace karvelon::detection {

// The search pattern: letters in the letter positions, a digit or an
// upper-case letter in the digit positions, a word boundary on both sides.
inline constexpr std::string_view CF_REGEX =
    R"(\b[A-Z]{6}[0-9A-Z]{2}[A-Z][0-9A-Z]{2}[A-Z][0-9A-Z]{3}[A-Z]\b)";
// The strict layout, tested against one whole candidate.
inline constexpr std::string_view CF_REGEX_STRETTA = R"(^[A-Z]{6}\d{2}[A-Z]\d{2}[A-Z]\d{3}[A-Z]$)";

// How a code passed its check.
enum class Validazione { Diretta, Omocodia, Confusione };

// Values of the characters in odd places (counted from 1), indexed by a
// digit's value or a letter's index (A = 0).
inline constexpr std::array<std::uint8_t, 26> PARITY_TABLE = {
    1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23};

// Omocodia letters back to their digits: L→0, M→1, N→2, P→3, Q→4, R→5, S→6,
// T→7, U→8, V→9.
std::optional<char> cifra_da_omocodia(char32_t c);

// Letters that text recognition reads in place of digits: B→8, D→0, G→6,
// I→1, L→1, O→0, Q→0, S→5, T→7, Z→2. Also used by the partita IVA and IBAN
// rules.
std::optional<char> cifra_da_confusione(char32_t c);

// Digits that text recognition reads in place of letters: 0→O, 1→I, 2→Z,
// 5→S, 6→G, 8→B.
std::optional<char> lettera_da_confusione(char32_t c);

// The standard check-character test on exactly 16 bytes: upper-case letters
// and digits only in the first 15, nothing folded.
bool validate_cf_checksum(std::string_view codice);

// Whether the code passes, directly or after one of the two repairs (tried
// in this order); the code itself is never changed.
std::optional<Validazione> come_validato(std::string_view codice);

// Every match of CF_REGEX that passes a check or has the strict layout:
// "cf_0", "[CODICE_FISCALE_1]", … in text order. Text that is not UTF-8
// yields nothing.
shared_types::Entities find_codice_fiscale(std::string_view testo);
shared_types::Entities find_codice_fiscale(text::ValidUtf8 testo);

// The same rule for one run of word characters (a match can only be a whole
// run), for a scan that walks the runs once for several rules: nothing when
// the run is not reported, otherwise whether it is validated.
std::optional<bool> cf_su_parola(std::string_view testo, const text::WordRun& parola);

}  // namespace karvelon::detection
