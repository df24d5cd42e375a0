// Italian number plates of the full profile (the 1994 layout): two letters,
// three digits, two letters, written together or with a space or hyphen
// between the groups ("AB 123 CD", "AB123CD", "AB-123-CD"). The letters I,
// O, Q and U are never used. Text recognition may put a space or a full stop
// between any two characters (two blanks or stops between two groups), misread
// a digit as O, I, l, S or B, as long as one of the three is read as a
// digit, and a letter as 5 (S) or 8 (B), as long as the other letter of its
// pair is read as a letter. A plate never follows a letter or digit and a
// full stop (the rest of a dotted run).
#pragma once

#include <cstddef>
#include <vector>

#include "completo/modello_ancorato.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "rules/entita.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

const ModelloAncorato& modello_targa();

// Whether a plate may begin at the word that starts at `p`: a capital with a
// digit within twelve bytes (maiuscola_e_cifra), or 5 or 8 with a letter of
// a plate after it (a blank or stop maybe between).
bool forse_targa(std::string_view testo, std::size_t p);

// "targa_0", "[TARGA_1]", … not validated (plates carry no check).
shared_types::Entities find_targa(text::ValidUtf8 testo);
// The same, trying only the places given (increasing, a superset of the
// word starts where forse_targa holds).
shared_types::Entities find_targa(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);
// The same findings unbuilt, in the same order, and their marking: for the
// profile, which builds only the findings it keeps.
std::vector<Riscontro> riscontri_targa(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);
const Marcatura& marcatura_targa();

}  // namespace karvelon::detection::completo
