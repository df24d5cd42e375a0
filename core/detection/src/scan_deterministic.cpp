// The deterministic scan: every rule over the whole text, pooled in rule
// order, overlaps resolved.
#include <iterator>

#include "karvelon/detection/scan.hpp"
#include "pipeline.hpp"
#include "rules/cap.hpp"
#include "rules/carta_credito.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/email.hpp"
#include "rules/iban.hpp"
#include "rules/partita_iva.hpp"
#include "rules/telefono.hpp"

namespace karvelon::detection {

namespace {

void accoda(Entities& pool, Entities trovate) {
  pool.insert(pool.end(), std::make_move_iterator(trovate.begin()),
              std::make_move_iterator(trovate.end()));
}

}  // namespace

Entities scan_deterministic(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? scan_deterministic(*valido) : Entities{};
}

Entities scan_deterministic(text::ValidUtf8 testo) {
  Entities pool;
  accoda(pool, find_codice_fiscale(testo));
  accoda(pool, find_partita_iva(testo));
  accoda(pool, find_iban(testo));
  accoda(pool, find_email(testo.bytes()));
  accoda(pool, find_pec(testo.bytes()));
  accoda(pool, find_telefono_italiano(testo.bytes()));
  accoda(pool, find_cap(testo.bytes()));
  accoda(pool, find_carta_credito(testo));
  return risolvi_sovrapposizioni(std::move(pool));
}

}  // namespace karvelon::detection
