// Building one finding of a rule: the rule's id prefix and placeholder tag,
// numbered by the rule's own count of findings so far.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "karvelon/detection/reperto.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/regex.hpp"

namespace karvelon::detection {

struct Marcatura {
  std::string_view prefisso;  // "cf_"
  std::string_view tag;       // "[CODICE_FISCALE_"
  shared_types::EntityCategory categoria;
};

inline constexpr Marcatura MARCATURA_CF{"cf_", "[CODICE_FISCALE_", shared_types::EntityCategory::CodiceFiscale};
inline constexpr Marcatura MARCATURA_CF_ETICHETTA{"cf_etichetta_", "[CODICE_FISCALE_",
                                                  shared_types::EntityCategory::CodiceFiscale};
inline constexpr Marcatura MARCATURA_PI{"pi_", "[PARTITA_IVA_", shared_types::EntityCategory::PartitaIva};
inline constexpr Marcatura MARCATURA_IBAN{"iban_", "[IBAN_", shared_types::EntityCategory::Iban};
inline constexpr Marcatura MARCATURA_CC{"cc_", "[CARTA_CREDITO_", shared_types::EntityCategory::CartaCredito};
inline constexpr Marcatura MARCATURA_EMAIL{"email_", "[EMAIL_", shared_types::EntityCategory::Email};
inline constexpr Marcatura MARCATURA_PEC{"pec_", "[PEC_", shared_types::EntityCategory::Pec};
inline constexpr Marcatura MARCATURA_TEL{"tel_", "[TELEFONO_", shared_types::EntityCategory::Telefono};
inline constexpr Marcatura MARCATURA_CAP{"cap_", "[CAP_", shared_types::EntityCategory::Cap};

// Builds, at the end of `lista`, the finding for bytes [m.start, m.end) of
// `testo` with 0-based number n in its rule's own list.
inline void aggiungi_numerata(shared_types::Entities& lista, std::string_view testo, text::Match m, const Marcatura& marca,
                              bool validated, std::size_t n) {
  // Prefix or tag, then the number, written straight into the entity's new
  // string while it fits the string's inline room, otherwise into a buffer
  // and copied (which allocates exactly its size, as before).
  auto scrivi = [](std::string& s, std::string_view prima, std::size_t numero, bool chiusa) {
    char buffer[64];
    std::memcpy(buffer, prima.data(), prima.size());
    char* fine = std::to_chars(buffer + prima.size(), buffer + sizeof buffer - 1, numero).ptr;
    if (chiusa) *fine++ = ']';
    const auto dimensione = static_cast<std::size_t>(fine - buffer);
    if (dimensione <= s.capacity()) {
      s.resize_and_overwrite(dimensione, [&](char* p, std::size_t d) {
        std::memcpy(p, buffer, d);
        return d;
      });
    } else {
      s.assign(buffer, dimensione);
    }
  };
  shared_types::DetectedEntity& e = lista.emplace_back();
  scrivi(e.id, marca.prefisso, n, false);
  e.text.assign(testo.data() + m.start, m.end - m.start);
  scrivi(e.placeholder.emplace(), marca.tag, n + 1, true);
  e.start = m.start;
  e.end = m.end;
  e.validated = validated;
  e.category = marca.categoria;
}

// The id prefix, placeholder tag and category of a rule's findings.
inline const Marcatura& marcatura(Regola regola) {
  switch (regola) {
    case Regola::CodiceFiscale: return MARCATURA_CF;
    case Regola::PartitaIva: return MARCATURA_PI;
    case Regola::Iban: return MARCATURA_IBAN;
    case Regola::Email: return MARCATURA_EMAIL;
    case Regola::Pec: return MARCATURA_PEC;
    case Regola::Telefono: return MARCATURA_TEL;
    case Regola::Cap: return MARCATURA_CAP;
    case Regola::CartaCredito: return MARCATURA_CC;
    case Regola::CodiceFiscaleEtichetta: break;
  }
  return MARCATURA_CF_ETICHETTA;
}

// Builds, at the end of `lista`, the entity of a finding of `testo`.
inline void aggiungi_reperto(shared_types::Entities& lista, std::string_view testo, const Reperto& r) {
  aggiungi_numerata(lista, testo, {r.start, r.end}, marcatura(r.regola), r.validated, r.numero);
}

// Appends the finding for bytes [m.start, m.end) of `testo`, numbered by the
// list's length before the append.
inline void aggiungi(shared_types::Entities& lista, std::string_view testo, text::Match m, const Marcatura& marca,
                     bool validated) {
  aggiungi_numerata(lista, testo, m, marca, validated, lista.size());
}

}  // namespace karvelon::detection
