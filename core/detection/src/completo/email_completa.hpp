// E-mail and PEC addresses in the full profile. An address is PEC when its
// domain is, or lies under, a certified-mail provider's domain (the list in
// data/pec, compiled in) or has a label "pec"; the letters "pec" elsewhere in
// the domain ("respectful", "specchiera") make no PEC. PEC message
// identifiers ("opec…@…") are not addresses. Addresses written to hide
// from harvesters are found too: "nome [at] dominio [dot] it",
// "nome(at)dominio.it". As text recognition leaves them: a space on either
// side of "@" or before a full stop of the domain, a name split by a space
// before a stop or before digits, a doubled stop, a top-level domain split
// in two ("i.t"), a space or stop inside a marker ("(at )", "[a.t]").
//
// PEC message identifiers ("opec…@…", "opec…" with a digit in the name, as
// the receipts of certified mail carry them) are reported by a rule of
// their own, whose spans no finding may overlap.
#pragma once

#include <string_view>
#include <vector>

#include "completo/regola.hpp"
#include "karvelon/text/regex.hpp"

namespace karvelon::detection::completo {

// Whether `dominio` (any case) is a PEC domain: a label "pec", or the
// domain or a parent in the providers' list; as text recognition may leave
// them, a "pec" split by a full stop, or a listed domain with full stops
// inserted or moved and 1 for l, 0 for o.
bool dominio_pec(std::string_view dominio);

// The addresses written with "[at]", "(at)" or "{at}" (any case, blanks
// around allowed) and dots as "." or "[dot]" / "(dot)" / "{dot}": the span
// from the first character of the name to the last of the top-level domain.
std::vector<text::Match> indirizzi_mascherati(std::string_view testo);
// The same from `chiuse`, every "]", ")" and "}" of the text in increasing
// order (where a marker may end), gathered by the caller.
std::vector<text::Match> indirizzi_mascherati(std::string_view testo, const std::vector<std::size_t>& chiuse);

// A PEC message identifier ("opec2750.20200101120000.12345.678.1.53@…"):
// "opec" opening the name (a full stop inside it, 0 for o, as text
// recognition may leave it) and a digit in the name; or, the identifier
// broken by a space, a name of digits (as read, spaces between them) and at
// least two full stops.
bool messaggio_pec(std::string_view indirizzo);

// The text's addresses as the default pattern finds them (`dal_modello`),
// each widened or joined by the one read around the same "@" as text
// recognition leaves it when that one covers it, and those read alone; in
// text order.
std::vector<text::Match> tutti_gli_indirizzi(std::string_view testo, const std::vector<text::Match>& dal_modello);

// The non-PEC addresses ("email_0", "[EMAIL_1]" …) and then the PEC
// addresses ("pec_0", "[PEC_1]" …), each list in text order, validated.
void trova_email_e_pec(const Richiesta& richiesta, Raccolta& trovati);

// The PEC message identifiers, as findings of category Email ("opec_0" …);
// the profile uses their spans only to drop what overlaps them.
void trova_identificativi_pec(const Richiesta& richiesta, Raccolta& trovati);

}  // namespace karvelon::detection::completo
