// Numbers of the Italian health card (tessera sanitaria) of the full
// profile: twenty digits beginning 80380 (health cards, Italy), the last a
// Luhn check digit. One space or full stop may stand between two digits, and
// a digit may be misread as O, I, l, S or B (in the prefix: 8 as B, 0 as O).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "completo/modello_ancorato.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "rules/entita.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

const ModelloAncorato& modello_tessera_sanitaria();

// The Luhn test on the number as read (separators passed over, misread
// letters read as digits).
bool tessera_valida(std::string_view numero);

// "tessera_sanitaria_0", "[TESSERA_SANITARIA_1]", … validated when the
// check digit is right.
shared_types::Entities find_tessera_sanitaria(text::ValidUtf8 testo);
// Whether a number may begin at the word that starts at `p`.
bool forse_tessera(std::string_view testo, std::size_t p);

// The same, trying only the places given (increasing, a superset of the
// word starts where forse_tessera holds).
shared_types::Entities find_tessera_sanitaria(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);
// The same findings unbuilt, in the same order, and their marking: for the
// profile, which builds only the findings it keeps.
std::vector<Riscontro> riscontri_tessera_sanitaria(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);
const Marcatura& marcatura_tessera_sanitaria();

}  // namespace karvelon::detection::completo
