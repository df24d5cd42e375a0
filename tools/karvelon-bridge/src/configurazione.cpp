/*
 * Builds the full-profile engine configuration: loads the name recogniser from the vocabulary
 * files, returning its error unchanged on failure, then records the recogniser, the vocabularies
 * it reports and the store limits.
 */
#include "karvelon/bridge/configurazione.hpp"

#include "karvelon/names/riconoscitore_nomi.hpp"

namespace karvelon::motore {

std::expected<Configurazione, std::string> configurazione_completa(
    std::span<const std::string> file_vocabolari, LimitiDeposito limiti) {
  auto nomi = names::RiconoscitoreNomi::carica(file_vocabolari);
  if (!nomi) return std::unexpected(std::move(nomi.error()));
  Configurazione configurazione;
  configurazione.profilo_completo = true;
  // Read before the next line moves the recogniser out of `nomi`.
  configurazione.vocabolari = (*nomi)->vocabolari();
  configurazione.riconoscitore = std::move(*nomi);
  configurazione.limiti_deposito = limiti;
  return configurazione;
}

}  // namespace karvelon::motore
