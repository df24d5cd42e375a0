// Street addresses of the full profile: a street type (Via, Viale, Piazza,
// Corso, Largo, Vicolo, Località, Frazione … or an abbreviation such as
// "V.le", "P.zza", "C.so", "Loc."), a name of up to six capitalised words
// (linked by "di", "della", "dell'" …), and a civic number ("12", "12/A",
// "12 bis", "n. 12"). The span runs from the street type to the end of the
// civic number; a person's name inside the street name is part of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "completo/modello_ancorato.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

// The street types, full words and abbreviations, in lower case.
const std::vector<std::string_view>& tipi_di_strada();

// The rule's pattern (PCRE2).
const ModelloAncorato& modello_indirizzo();

// "indirizzo_0", "[INDIRIZZO_1]", … validated (the shape is the test).
Entities find_indirizzo(text::ValidUtf8 testo);

}  // namespace karvelon::detection::completo
