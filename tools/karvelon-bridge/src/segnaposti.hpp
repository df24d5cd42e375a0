// Replacing findings by placeholders so that the mapping restores the text
// exactly, and the final scan's test over the result.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "karvelon/pseudonymization/entity_mapping.hpp"
#include "karvelon/shared_types/detected_entity.hpp"

namespace karvelon::motore {

// A half-open byte span.
struct Intervallo {
  std::size_t inizio = 0;
  std::size_t fine = 0;
};

struct Sostituzione {
  std::string testo;  // the input with every finding replaced
  // One entry per distinct value (category and text), in order of first
  // appearance.
  pseudonymization::EntityMapping mappatura;
  std::vector<Intervallo> segnaposti;  // where placeholders stand in `testo`, increasing
  std::vector<Intervallo> sostituiti;  // the input span each of them replaced
};

// The placeholder tag of a category: its printed name in upper case with an
// underscore before every inner capital ("CodiceFiscale" -> "CODICE_FISCALE").
std::string etichetta(shared_types::EntityCategory categoria);

// Replaces every finding (sorted, not overlapping, on character boundaries of
// `testo`) by "[" + tag + "_" + n + "]", n counted per category from 1 in
// order of first appearance; a value seen before gets its earlier
// placeholder. A placeholder that occurs anywhere in `testo` is skipped for
// the next number. Because a placeholder holds "[" only at its start and "]"
// only at its end, no placeholder can then arise in the protected text or
// during a restore except where it was put, so restore(result) == testo.
// Findings out of order or out of range are left in place (the final scan
// then finds them). Linear in the text plus the findings.
Sostituzione sostituisci(std::string_view testo, const shared_types::Entities& trovati);

// Every "[" + run of [A-Z0-9_] + "]" in `testo`: the placeholders that
// sostituisci skips. Views into `testo`.
std::unordered_set<std::string_view> segnaposti_presenti(std::string_view testo);

// sostituisci with `presenti` = segnaposti_presenti(testo), computed once by a
// caller that replaces the same text more than once.
Sostituzione sostituisci(std::string_view testo, const shared_types::Entities& trovati,
                         const std::unordered_set<std::string_view>& presenti);

// What a scan of the protected text found outside the placeholders.
struct Rimasti {
  // Findings that lie wholly between placeholders, moved to their offsets in
  // the input (the text there is the input's own), increasing.
  shared_types::Entities nell_originale;
  // The first finding that overlaps a placeholder without lying inside it:
  // it cannot be replaced in the input. Null when there is none.
  const shared_types::DetectedEntity* a_cavallo = nullptr;
};

// Sorts the findings of the protected text `s.testo` (increasing, not
// overlapping): those inside a placeholder are dropped, the others reported.
Rimasti fuori_dai_segnaposti(const shared_types::Entities& trovati, const Sostituzione& s);

// Overwrites the mapping's texts before they are freed.
void cancella(pseudonymization::EntityMapping& mappatura);

}  // namespace karvelon::motore
