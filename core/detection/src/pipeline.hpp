// The pipeline's inner steps, over text already checked to be UTF-8 (one
// check serves the whole scan) and over entities referred to rather than
// moved, so that each finding is moved once, into the final list.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection {

Entities scan_deterministic(text::ValidUtf8 testo);
Entities codici_fiscali_annunciati(text::ValidUtf8 testo);

// The overlap resolution over a pool given as references, in pool order.
// `pezzi` holds where each consecutive piece of the pool begins; pieces in
// nondecreasing `start` (as the rules' lists are) are merged rather than
// sorted. Returns the pool positions of the kept entities, by `start`.
std::vector<std::uint32_t> posizioni_tenute(const std::vector<const DetectedEntity*>& pool,
                                            const std::vector<std::size_t>& pezzi);

// The deterministic scan before its findings are moved out: every rule's
// list, in rule order, and the kept findings in increasing `start`.
struct Deterministiche {
  std::array<Entities, 8> liste;
  std::vector<DetectedEntity*> tenute;
};
Deterministiche trova_deterministiche(text::ValidUtf8 testo);

}  // namespace karvelon::detection
