// Dates of birth of the full profile: a date announced by "nato il",
// "nata il", "nato/a il", "nato a <place> il", "nata in data", "data di
// nascita", "data nascita" or "d.n.", written 12/03/1985, 12-03-85,
// 12.03.1985 or 12 marzo 1985. Digits that text recognition reads as O, I,
// l, S or B, and a space it inserts beside a separator or inside a number,
// are read through. The span is the date alone; other dates (of invoices,
// contracts, visits) are not dates of birth.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "completo/modello_ancorato.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "rules/entita.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

// The rule's pattern (PCRE2); \K puts the match's start at the date.
const ModelloAncorato& modello_data_nascita();

// Whether the date's day and month exist (day 1 to the month's last, with
// 29 February in any year), misread letters read as digits.
bool data_esistente(std::string_view data);

// The farthest the date's first ASCII digit can lie from the start of a
// match, in bytes: "nato/a" (6), a place of four words of up to 30
// characters of 4 bytes with their spaces (511), "il giorno" with spaces
// (20), six separators (12), and nine characters of the date (36): under
// 1024. (A date holds an ASCII digit among its first ten characters.)
inline constexpr std::size_t PORTATA_DATA_NASCITA = 1024;

// Whether an announcement may begin at the word that starts at `p`; places
// are asked in increasing order with the same `cifre`.
bool forse_data_nascita(std::string_view testo, std::size_t p, CifraVicina& cifre);

// "data_nascita_0", "[DATA_NASCITA_1]", … validated when the date exists.
// The second form tries only the places given (as for find_indirizzo).
shared_types::Entities find_data_nascita(text::ValidUtf8 testo);
shared_types::Entities find_data_nascita(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);
// The same findings unbuilt, in the same order, and their marking: for the
// profile, which builds only the findings it keeps.
std::vector<Riscontro> riscontri_data_nascita(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);
const Marcatura& marcatura_data_nascita();

}  // namespace karvelon::detection::completo
