// Entry points over text already checked to be UTF-8, so that one check
// serves the whole scan.
#pragma once

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection {

Entities scan_deterministic(text::ValidUtf8 testo);
Entities codici_fiscali_annunciati(text::ValidUtf8 testo);

}  // namespace karvelon::detection
