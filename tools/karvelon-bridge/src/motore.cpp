// The engine's operations: capabilities, the refused protect and anonymize,
// restore and delete.
#include "karvelon/bridge/motore.hpp"

#include "karvelon/version/version.hpp"

namespace karvelon::motore {

protocollo::Capacita capacita(bool riconoscitore_attivo, std::vector<std::string> vocabolari) {
  return protocollo::Capacita{
      .engine_version = std::string(version::number()),
      .supported_operations = {"health", "capabilities", "scanText", "protectText",
                               "anonymizeText", "restoreText", "deleteMapping"},
      .supported_formats = {"text/plain"},
      .ner_status = riconoscitore_attivo ? "attivo" : "assente",
      .available_vocabularies = std::move(vocabolari),
  };
}

std::expected<EsitoProtezione, std::string> proteggi(std::string_view, Deposito&) {
  return std::unexpected(std::string(MESSAGGIO_RIFIUTO));
}

std::expected<EsitoAnonimizzazione, std::string> anonimizza(std::string_view) {
  return std::unexpected(std::string(MESSAGGIO_RIFIUTO));
}

std::expected<std::string, std::string> ripristina(std::string_view testo, std::string_view id,
                                                   const Deposito& deposito) {
  // The lookup copies the entry under the lock; decrypting and restoring
  // run on the copy with the lock released.
  const std::optional<Voce> voce = deposito.cerca(id);
  if (!voce) return std::unexpected(std::string(NESSUNA_MAPPATURA));
  const auto mappatura = voce->mappatura.decrypt(voce->chiave);
  if (!mappatura) return std::unexpected(std::string(NON_DECIFRABILE));
  return pseudonymization::restore(testo, *mappatura);
}

bool elimina_mappatura(std::string_view id, Deposito& deposito) { return deposito.rimuovi(id); }

}  // namespace karvelon::motore
