// Street addresses of the full profile: a street type (Via, Viale, Piazza,
// Corso, Largo, Vicolo, Località, Frazione … or an abbreviation such as
// "V.le", "P.zza", "C.so", "Loc."), a name of up to six capitalised words
// (linked by "di", "della", "dell'" …), and a civic number ("12", "12/A",
// "12 bis", "n. 12") or "snc" (no civic number). The span runs from the
// street type to the end of the civic number; a person's name inside the
// street name is part of it. Text recognition may insert a space or full
// stop inside a street type, a linking word, a word of the name or the civic
// number, read a letter as its look-alike digit (1 for I and l, 0 for O, 5
// for S, 8 for B) and a digit of the civic number as a letter (O, I, l, S,
// B; the first one only when a real digit follows).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "completo/modello_ancorato.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/regex.hpp"
#include "rules/entita.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

// The street types, full words and abbreviations, in lower case.
const std::vector<std::string_view>& tipi_di_strada();

// The rule's pattern (PCRE2).
const ModelloAncorato& modello_indirizzo();

// The farthest the civic number's first digit (or the "s" of "snc", no civic
// number) can lie from the start of a match, in bytes: a street type with
// its inserted separators (32), a second stop and its spaces (7), six words
// of the name each with a linking word, its stops and spaces (13), an
// apostrophe (3) and up to 124 characters of 4 bytes, four separators and
// two stops (504), and before the number a comma, "civ.." and spaces (26):
// under 4096.
inline constexpr std::size_t PORTATA_INDIRIZZO = 4096;

// Whether an address may begin at the word that starts at `p`; places are
// asked in increasing order with the same `cifre` (digits and "s").
bool forse_indirizzo(std::string_view testo, std::size_t p, CifraVicina& cifre);

// Its test of what follows the word: the letters of a street type that
// begins there (each after the first as itself or its look-alike, up to
// three spaces and full stops before it), then what may open a name. The
// literal form tries the types one by one; the other reads their letters
// together.
bool dopo_il_tipo(std::string_view testo, std::size_t p);
// Whether byte `c` may be read as the second letter of a street type that
// begins with `iniziale` (either case): dopo_il_tipo fails when the byte
// after the initial is neither this nor a space or full stop.
bool seconda_di_un_tipo(char iniziale, char c);
bool dopo_il_tipo_letterale(std::string_view testo, std::size_t p);

// "indirizzo_0", "[INDIRIZZO_1]", … validated (the shape is the test). The
// second form tries only the places given (increasing, a superset of the
// word starts where forse_indirizzo holds).
shared_types::Entities find_indirizzo(text::ValidUtf8 testo);
shared_types::Entities find_indirizzo(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);

// The same findings as spans, in the same order, and their marking (all
// validated): for a caller that builds only the findings it keeps.
std::vector<text::Match> spazi_indirizzo(text::ValidUtf8 testo, const std::vector<std::size_t>& posti);
const Marcatura& marcatura_indirizzo();

}  // namespace karvelon::detection::completo
