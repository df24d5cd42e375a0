// The default scan's rules in one ordered table. The order is the pool order,
// which breaks the last ties of the overlap resolution, so it stays written
// out here. A rule is its own files under rules/, one line of this table and
// its tests.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "karvelon/detection/reperto.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/regex.hpp"
#include "karvelon/text/utf8.hpp"
#include "karvelon/text/word_runs.hpp"
#include "passata.hpp"

namespace karvelon::detection {

// A finding not yet built: its span and whether it is validated. Its number
// is its position in its rule's list.
struct Trovata {
  text::Match span;
  bool validated = false;
};

// Every rule's list of findings, in text order, indexed by the rule.
using Liste = std::array<std::vector<Trovata>, static_cast<std::size_t>(Regola::CodiceFiscaleEtichetta) + 1>;

inline std::vector<Trovata>& lista_di(Liste& liste, Regola regola) {
  return liste[static_cast<std::size_t>(regola)];
}

struct RegolaPredefinita {
  // The rule: its id prefix, placeholder tag and category (marcatura()).
  Regola regola;
  // A rule decided run by run: every match is a whole run of word
  // characters of `minimo` to `massimo` bytes, and `su_parola` tells whether
  // such a run is reported (and validated; it reports no other run). These
  // rules share one walk of the runs.
  std::size_t minimo = 0;
  std::size_t massimo = 0;
  std::optional<bool> (*su_parola)(std::string_view testo, const text::WordRun& parola) = nullptr;
  // Any other rule: fills its list (or, for rules that share one matcher,
  // the lists of the rules it decides between) in text order.
  void (*trova)(text::ValidUtf8 testo, Liste& liste) = nullptr;
  // The same from the shared pass over the text (passata.hpp), when the rule
  // reads its candidates there.
  void (*dalla_passata)(text::ValidUtf8 testo, const Passata& passata, Liste& liste) = nullptr;
  // The rule run on its own, with its entities built ("cf_0", …): the form
  // the scan is tested against.
  shared_types::Entities (*da_sola)(text::ValidUtf8 testo) = nullptr;
};

// The rules in pool order.
std::span<const RegolaPredefinita> regole_predefinite();

// The shortest and the longest run that a rule decided run by run reads
// ({0, 0} when no rule is).
LunghezzeParole lunghezze_parole();

}  // namespace karvelon::detection
