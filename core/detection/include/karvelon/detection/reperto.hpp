// The final list of a document as spans and numbers: the same findings as
// scan_da_scansione, 24 bytes each, with no text of their own. The id, the
// text and the placeholder follow from the rule, the number and the span, and
// are written by whoever prints the finding.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection {

// The recogniser that made a finding; each has its own numbering.
enum class Regola : std::uint8_t {
  CodiceFiscale, PartitaIva, Iban, Email, Pec, Telefono, Cap, CartaCredito, CodiceFiscaleEtichetta,
};

struct Reperto {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint32_t numero = 0;  // 0-based position in its rule's own list
  Regola regola = Regola::CodiceFiscale;
  bool validated = false;

  friend bool operator==(const Reperto&, const Reperto&) = default;
};

// "cf_", "pi_", "iban_", … "cf_etichetta_": the id is this and `numero`.
std::string_view prefisso_id(Regola regola);
// "[CODICE_FISCALE_", …: the placeholder is this, `numero` + 1 and "]".
std::string_view tag_segnaposto(Regola regola);
shared_types::EntityCategory categoria(Regola regola);

// The findings of scan_da_scansione on the same text, in the same order.
std::vector<Reperto> reperti_da_scansione(text::ValidUtf8 testo);

// The entity that scan_da_scansione returns for `reperto` found in `testo`.
shared_types::DetectedEntity come_entita(const Reperto& reperto, std::string_view testo);

}  // namespace karvelon::detection
