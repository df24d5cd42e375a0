// The full detection profile: what scan_da_scansione finds, plus the forms
// real documents use, plus any recogniser plugged in as one more rule. It is
// opt-in: the programs run it only when asked (`--full`), and every default
// answer stays the one of scan_da_scansione.
#pragma once

#include <string_view>

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection {

// A recogniser that takes part in the full profile as one more rule (the
// person-name recogniser is one). It is called once per text and must run in
// time linear in the text; it may be shared by threads, so `trova` is const
// and keeps no state between calls.
class Riconoscitore {
 public:
  virtual ~Riconoscitore() = default;

  // Appends its findings in `testo` (valid UTF-8) to `trovati`, in the order
  // found: byte spans on character boundaries, `text` the slice, `id` its
  // own prefix and a 0-based index, `placeholder` its own tag and a 1-based
  // index. The profile resolves overlaps with the other rules' findings.
  virtual void trova(std::string_view testo, shared_types::Entities& trovati) const = 0;
};

// The final list of the full profile, in increasing `start`, without
// overlaps. `nomi` may be null (no recogniser). Text that is not UTF-8 gives
// an empty list.
shared_types::Entities scan_completo(std::string_view testo, const Riconoscitore* nomi = nullptr);

// The same for text already checked (the caller's check serves the scan).
shared_types::Entities scan_completo(text::ValidUtf8 testo, const Riconoscitore* nomi = nullptr);

}  // namespace karvelon::detection
