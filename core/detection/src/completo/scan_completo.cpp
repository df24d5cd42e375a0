// The full profile: the scanned-document findings and the recogniser's
// findings pooled, overlaps resolved by the same rules as the default scan.
#include "karvelon/detection/profilo_completo.hpp"

#include <iterator>

#include "completo/categorie.hpp"
#include "karvelon/detection/scan.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection {

Entities scan_completo(std::string_view testo, const Riconoscitore* nomi) {
  const auto valido = text::ValidUtf8::check(testo);
  if (!valido) return {};
  Entities pool = scan_da_scansione(testo);
  const completo::Posti posti(*valido);
  completo::accoda(pool, completo::find_indirizzo(*valido, posti.indirizzo));
  completo::accoda(pool, completo::find_data_nascita(*valido, posti.data_nascita));
  completo::accoda(pool, completo::find_targa(*valido, posti.maiuscole));
  completo::accoda(pool, completo::find_carta_identita(*valido, posti.maiuscole));
  completo::accoda(pool, completo::find_tessera_sanitaria(*valido, posti.tessera));
  completo::accoda(pool, completo::find_indirizzo_ip(*valido, posti.ip));
  if (nomi != nullptr) nomi->trova(testo, pool);
  return risolvi_sovrapposizioni(std::move(pool));
}

}  // namespace karvelon::detection
