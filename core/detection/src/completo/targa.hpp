// Italian number plates of the full profile (the 1994 layout): two letters,
// three digits, two letters, written together or with a space or hyphen
// between the groups ("AB 123 CD", "AB123CD", "AB-123-CD"). The letters I,
// O, Q and U are never used. Text recognition may put a space or a full stop
// between any two characters, and misread a digit as O, I, l, S or B, as
// long as one of the three is read as a digit.
#pragma once

#include <cstddef>
#include <vector>

#include "completo/modello_ancorato.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

const ModelloAncorato& modello_targa();

// "targa_0", "[TARGA_1]", … not validated (plates carry no check).
Entities find_targa(text::ValidUtf8 testo);
// The same, trying only the places given (increasing, a superset of the
// word starts where maiuscola_e_cifra holds).
Entities find_targa(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);

}  // namespace karvelon::detection::completo
