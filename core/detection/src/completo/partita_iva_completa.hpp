// Partite IVA in the full profile: the default rule's findings that pass the
// check or follow a label ("P.IVA", "partita IVA", "VAT" …), the number glued
// to the country code ("IT01234567890"), and after a label the number as
// text recognition leaves it (split by spaces, dots or hyphens, digits read
// as look-alike letters, the country code misread) when it passes the check. Eleven digits with no
// label that fail the check (article codes, references) are not reported,
// nor those that pass it right after a word naming another code ("Art.",
// "cod.", "rif.", "n." …).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "completo/regola.hpp"
#include "karvelon/text/regex.hpp"

namespace karvelon::detection::completo {

// Whether a label of the partita IVA ends among the 40 bytes before `pos`.
bool etichetta_partita_iva_prima(std::string_view testo, std::size_t pos);

// The same, with no digit between the label and `pos` (a split number takes
// the label only when no other number came after it).
bool etichetta_partita_iva_spezzata_prima(std::string_view testo, std::size_t pos);

// The eleven digits (or misread letters O I D Q L Z S G T B, and l) that
// start at `inizio`, after a country code maybe ("IT", or misread "1T",
// "lT", a space maybe after it), split by at most four single spaces, full
// stops or hyphens and followed by no letter or digit, when at least nine
// are ASCII digits and they pass the check once misread letters are read as
// digits.
std::optional<text::Match> leggi_partita_iva_letta_male(std::string_view testo, std::size_t inizio);

// The same, labelled (etichetta_partita_iva_spezzata_prima) and not right
// after a word naming another code: what the rule reports from `inizio`
// where the default rule's match and the glued form do not lie.
std::optional<text::Match> partita_iva_letta_male_a(std::string_view testo, std::size_t inizio);

// "pi_0", "[PARTITA_IVA_1]", … in text order.
void trova_partita_iva(const Richiesta& richiesta, Raccolta& trovati);

}  // namespace karvelon::detection::completo
