// Building one finding of a rule: the rule's id prefix and placeholder tag,
// numbered by the rule's own count of findings so far.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/regex.hpp"

namespace karvelon::detection {

struct Marcatura {
  std::string_view prefisso;  // "cf_"
  std::string_view tag;       // "[CODICE_FISCALE_"
  EntityCategory categoria;
};

inline constexpr Marcatura MARCATURA_CF{"cf_", "[CODICE_FISCALE_", EntityCategory::CodiceFiscale};
inline constexpr Marcatura MARCATURA_CF_ETICHETTA{"cf_etichetta_", "[CODICE_FISCALE_",
                                                  EntityCategory::CodiceFiscale};
inline constexpr Marcatura MARCATURA_PI{"pi_", "[PARTITA_IVA_", EntityCategory::PartitaIva};
inline constexpr Marcatura MARCATURA_IBAN{"iban_", "[IBAN_", EntityCategory::Iban};
inline constexpr Marcatura MARCATURA_CC{"cc_", "[CARTA_CREDITO_", EntityCategory::CartaCredito};

// Builds, at the end of `lista`, the finding for bytes [m.start, m.end) of
// `testo` with 0-based number n in its rule's own list.
inline void aggiungi_numerata(Entities& lista, std::string_view testo, text::Match m, const Marcatura& marca,
                              bool validated, std::size_t n) {
  char numero[24];
  const auto scritto = std::to_chars(numero, numero + sizeof numero, n).ptr;
  char successivo[24];
  const auto scritto_dopo = std::to_chars(successivo, successivo + sizeof successivo, n + 1).ptr;

  DetectedEntity& e = lista.emplace_back();
  e.id.reserve(marca.prefisso.size() + static_cast<std::size_t>(scritto - numero));
  e.id.append(marca.prefisso).append(numero, scritto);
  e.text.assign(testo.substr(m.start, m.end - m.start));
  std::string& segnaposto = e.placeholder.emplace();
  segnaposto.reserve(marca.tag.size() + static_cast<std::size_t>(scritto_dopo - successivo) + 1);
  segnaposto.append(marca.tag).append(successivo, scritto_dopo).push_back(']');
  e.start = m.start;
  e.end = m.end;
  e.validated = validated;
  e.category = marca.categoria;
}

// Appends the finding for bytes [m.start, m.end) of `testo`, numbered by the
// list's length before the append.
inline void aggiungi(Entities& lista, std::string_view testo, text::Match m, const Marcatura& marca,
                     bool validated) {
  aggiungi_numerata(lista, testo, m, marca, validated, lista.size());
}

}  // namespace karvelon::detection
