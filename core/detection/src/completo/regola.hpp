// One rule of the full profile: what it is handed and how its findings enter
// the final list. The profile's table (scan_completo.cpp) lists the rules in
// pool order; a new rule is its own files plus one line of that table.
#pragma once

#include <string_view>

#include "completo/ancore.hpp"
#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

// What every rule is handed: the text, already checked to be UTF-8, the
// recogniser of person names (may be null), and the runs of word characters
// gathered once for the rules that judge whole runs.
struct Richiesta {
  text::ValidUtf8 testo;
  const Riconoscitore* nomi = nullptr;
  const ParoleLunghe* parole = nullptr;
};

// How a rule's findings enter the list.
enum class Ingresso {
  // Pooled with every other such rule, in table order; overlaps resolved by
  // the detector's priority (validated, longer, further left, printed name,
  // pool order).
  Concorre,
  // Added after the resolution, each only where it collides with nothing
  // already in the list (earlier ones of the same rule included).
  NeiVuoti,
  // Spans that are not personal data (a PEC message identifier): every
  // finding of the other rules that overlaps one is dropped before the
  // resolution.
  Esclude,
};

// A rule appends its findings to `trovati` in the order found, numbered in
// its own list (id prefix + 0-based index, placeholder tag + 1-based index).
using Trova = void (*)(const Richiesta& richiesta, Entities& trovati);

struct Regola {
  std::string_view nome;
  Ingresso ingresso;
  Trova trova;
};

// A rule written over plain text as one more table line.
template <void (*F)(std::string_view, Entities&)>
void sul_testo(const Richiesta& richiesta, Entities& trovati) {
  F(richiesta.testo.bytes(), trovati);
}

}  // namespace karvelon::detection::completo
