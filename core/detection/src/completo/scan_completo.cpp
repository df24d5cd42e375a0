// The full profile: the scanned-document findings and the recogniser's
// findings pooled, overlaps resolved by the same rules as the default scan.
#include "karvelon/detection/profilo_completo.hpp"

#include <iterator>

#include "karvelon/detection/scan.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection {

Entities scan_completo(std::string_view testo, const Riconoscitore* nomi) {
  if (!text::ValidUtf8::check(testo)) return {};
  Entities pool = scan_da_scansione(testo);
  if (nomi == nullptr) return pool;
  nomi->trova(testo, pool);
  return risolvi_sovrapposizioni(std::move(pool));
}

}  // namespace karvelon::detection
