// Numbers of the Italian electronic identity card (CIE) of the full profile:
// two letters, five digits, two letters ("CA12345AB"), also with a space
// between the groups. Text recognition may put a space or a full stop
// between any two characters, and misread a digit as O, I, l, S or B, as
// long as one of the five is read as a digit.
#pragma once

#include <cstddef>
#include <vector>

#include "completo/modello_ancorato.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "rules/entita.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

const ModelloAncorato& modello_carta_identita();

// "carta_identita_0", "[CARTA_IDENTITA_1]", … not validated (no check).
shared_types::Entities find_carta_identita(text::ValidUtf8 testo);
// The same, trying only the places given (increasing, a superset of the
// word starts where maiuscola_e_cifra holds).
shared_types::Entities find_carta_identita(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);
// The same findings unbuilt, in the same order, and their marking: for the
// profile, which builds only the findings it keeps.
std::vector<Riscontro> riscontri_carta_identita(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);
const Marcatura& marcatura_carta_identita();

}  // namespace karvelon::detection::completo
