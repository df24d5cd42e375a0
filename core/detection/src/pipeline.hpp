// The pipeline's inner steps, over text already checked to be UTF-8 (one
// check serves the whole scan), with findings kept as plain records until
// the overlap resolution has chosen: each survivor is then built, or moved,
// once, into the final list.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "karvelon/detection/reperto.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/regex.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection {

struct Passata;

shared_types::Entities scan_deterministic(text::ValidUtf8 testo);
shared_types::Entities codici_fiscali_annunciati(text::ValidUtf8 testo);

// The spans of the label-announced codes, in the order of that list (the
// position is the code's number).
std::vector<text::Match> spans_annunciati(text::ValidUtf8 testo);

// What the overlap resolution looks at in a finding.
struct Candidato {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool validated = false;
  shared_types::EntityCategory category = shared_types::EntityCategory::Nome;
  std::uint8_t pezzo = 0;  // the piece of the pool that holds it (Deterministiche: its rule's place in the table)
};

// The overlap resolution over a pool in pool order. `pezzi` holds where each
// consecutive piece of the pool begins; pieces in nondecreasing `start` (as
// the rules' lists are) are merged rather than sorted. Returns the pool
// positions of the kept findings, by `start`.
std::vector<std::uint32_t> posizioni_tenute(const std::vector<Candidato>& pool,
                                            const std::vector<std::size_t>& pezzi);

// The deterministic scan before its findings are built: every rule of
// regole_predefinite(), and the kept findings in increasing `start`. A kept
// finding becomes an entity only when it is handed out.
class Deterministiche {
 public:
  explicit Deterministiche(text::ValidUtf8 testo);
  // The same, the rules that read the shared pass over the text taking their
  // candidates from `passata` (made from the same text).
  Deterministiche(text::ValidUtf8 testo, const Passata* passata);

  // How many findings were kept.
  std::size_t quante() const { return tenute_.size(); }
  // The i-th kept finding, by increasing start, as its span and number.
  Reperto reperto(std::size_t i) const;

 private:
  // Every finding of every rule, lists one after the other in table order
  // (the rules' own lists are let go once copied here).
  std::vector<Candidato> pool_;
  std::vector<std::size_t> pezzi_;     // where each rule's list begins in the pool
  std::vector<std::uint32_t> tenute_;  // pool positions of the kept findings, by start
};

}  // namespace karvelon::detection
