// The detector's entry points. Every function takes UTF-8 text of any length
// and returns a list of entities; none fails. Bytes that are not UTF-8 (which
// no caller passes) make an empty list.
#pragma once

#include <string_view>

#include "karvelon/shared_types/detected_entity.hpp"

namespace karvelon::detection {

// The final list for a document, also one that went through a scanner and
// text recognition: the deterministic findings plus the codici fiscali
// announced by a label that collide with none of them, in increasing `start`.
shared_types::Entities scan_da_scansione(std::string_view testo);

// Every rule over the text, pooled in rule order, overlaps resolved.
shared_types::Entities scan_deterministic(std::string_view testo);

// Keeps, in priority order (validated, longer, further left, printed name,
// pool order), every entity that overlaps none kept before; returns the kept
// ones sorted by `start`.
shared_types::Entities risolvi_sovrapposizioni(shared_types::Entities pool);

// Codici fiscali announced by a label ("C.F.:", "codice fiscale" …), read even
// when separators break them up.
shared_types::Entities codici_fiscali_annunciati(std::string_view testo);

}  // namespace karvelon::detection
