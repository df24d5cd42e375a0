// Dates of birth of the full profile: a date announced by "nato il",
// "nata il", "nato/a il", "nato a <place> il", "nata in data", "data di
// nascita", "data nascita" or "d.n.", written 12/03/1985, 12-03-85,
// 12.03.1985 or 12 marzo 1985. Digits that text recognition reads as O, I,
// l, S or B, and a space it inserts beside a separator or inside a number,
// are read through. The span is the date alone; other dates (of invoices,
// contracts, visits) are not dates of birth.
#pragma once

#include <string_view>

#include "completo/modello_ancorato.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

// The rule's pattern (PCRE2); \K puts the match's start at the date.
const ModelloAncorato& modello_data_nascita();

// Whether the date's day and month exist (day 1 to the month's last, with
// 29 February in any year), misread letters read as digits.
bool data_esistente(std::string_view data);

// "data_nascita_0", "[DATA_NASCITA_1]", … validated when the date exists.
Entities find_data_nascita(text::ValidUtf8 testo);

}  // namespace karvelon::detection::completo
