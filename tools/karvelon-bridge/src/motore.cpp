// The engine's operations: capabilities, scan, protect, anonymize, restore
// and delete.
#include "karvelon/bridge/motore.hpp"

#include <algorithm>
#include <array>
#include <iterator>

#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/crypto/aes_gcm.hpp"
#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/detection/reperto.hpp"
#include "karvelon/detection/scan.hpp"
#include "karvelon/text/utf8.hpp"
#include "karvelon/version/version.hpp"
#include "segnaposti.hpp"

namespace karvelon::motore {

namespace {

constexpr std::string_view SORGENTE_CASUALE =
    "la sorgente casuale del sistema non ha dato byte: la mappatura non può essere sigillata";
constexpr std::string_view IDENTIFICATIVO_IN_USO =
    "l'identificativo estratto per la mappatura è già in uso: riprovare";

// 128 random bits as 32 lower-case hex digits.
std::expected<std::string, std::string> nuovo_identificativo() {
  std::array<std::uint8_t, 16> bit{};
  if (!crypto::random_bytes(bit)) return std::unexpected(std::string(SORGENTE_CASUALE));
  constexpr std::string_view CIFRE = "0123456789abcdef";
  std::string id;
  id.reserve(2 * bit.size());
  for (const std::uint8_t b : bit) {
    id.push_back(CIFRE[b >> 4]);
    id.push_back(CIFRE[b & 0x0F]);
  }
  return id;
}

std::string deposito_pieno(const LimitiDeposito& limiti) {
  return "il deposito delle mappature è pieno (al massimo " + std::to_string(limiti.max_voci) +
         " mappature e " + std::to_string(limiti.max_byte) +
         " byte sigillati): la protezione è rifiutata finché non se ne eliminano";
}

// Names the category only, never the value.
std::string controllo_fallito(std::string_view di_che_testo, shared_types::EntityCategory categoria) {
  return "controllo finale fallito: nel testo " + std::string(di_che_testo) +
         " resta un dato della categoria " + std::string(shared_types::nome_stampato(categoria)) +
         "; non è stato restituito né memorizzato nulla";
}

// Scans of the protected text that find data outside the placeholders (a
// context word brought within reach by a shorter placeholder, a recogniser
// that reads the new neighbourhood differently) add those findings and
// replace again; this many scans of a protected text at most.
constexpr int SCANSIONI_DEL_PROTETTO = 4;

// The full profile over the text, its findings replaced, and the final scan
// over the result; the error names the category of what remained.
struct Sostituito {
  Sostituzione sostituzione;
  std::uint64_t conteggio = 0;
};

std::expected<Sostituito, std::string> sostituisci_e_controlla(
    std::string_view testo, const detection::Riconoscitore& nomi, std::string_view di_che_testo) {
  shared_types::Entities trovati = detection::scan_completo(testo, &nomi);
  const auto presenti = segnaposti_presenti(testo);
  for (int scansione = 1;; ++scansione) {
    Sostituito esito{sostituisci(testo, trovati, presenti), trovati.size()};
    const shared_types::Entities nel_protetto = detection::scan_completo(esito.sostituzione.testo, &nomi);
    Rimasti rimasti = fuori_dai_segnaposti(nel_protetto, esito.sostituzione);
    if (rimasti.a_cavallo == nullptr && rimasti.nell_originale.empty()) return esito;
    cancella(esito.sostituzione.mappatura);
    if (rimasti.a_cavallo != nullptr || scansione == SCANSIONI_DEL_PROTETTO) {
      const shared_types::DetectedEntity& resto =
          rimasti.a_cavallo != nullptr ? *rimasti.a_cavallo : rimasti.nell_originale.front();
      return std::unexpected(controllo_fallito(di_che_testo, resto.category));
    }
    shared_types::Entities uniti;
    uniti.reserve(trovati.size() + rimasti.nell_originale.size());
    std::ranges::merge(trovati, rimasti.nell_originale, std::back_inserter(uniti), {},
                       &shared_types::DetectedEntity::start, &shared_types::DetectedEntity::start);
    trovati = std::move(uniti);
  }
}

}  // namespace

protocollo::Capacita capacita(bool riconoscitore_attivo, std::vector<std::string> vocabolari) {
  // The router's dispatch table is the one list of the operations.
  const auto operazioni = instradamento::operazioni();
  return protocollo::Capacita{
      .engine_version = std::string(version::number()),
      .supported_operations = {operazioni.begin(), operazioni.end()},
      .supported_formats = {"text/plain"},
      .ner_status = riconoscitore_attivo ? "attivo" : "assente",
      .available_vocabularies = std::move(vocabolari),
  };
}

protocollo::Capacita Motore::capacita() const {
  if (!configurazione_.riconoscitore) return motore::capacita(false, {});
  return motore::capacita(true, configurazione_.vocabolari);
}

shared_types::Entities Motore::scansiona(std::string_view testo) const {
  if (!configurazione_.profilo_completo) return detection::scan_da_scansione(testo);
  return detection::scan_completo(testo, configurazione_.riconoscitore.get());
}

std::uint64_t Motore::conta(std::string_view testo) const {
  if (configurazione_.profilo_completo) return scansiona(testo).size();
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? detection::reperti_da_scansione(*valido).size() : 0;
}

std::uint64_t Motore::conta(text::ValidUtf8 testo) const {
  if (configurazione_.profilo_completo) {
    return detection::scan_completo(testo, configurazione_.riconoscitore.get()).size();
  }
  return detection::reperti_da_scansione(testo).size();
}

std::string_view Motore::stato_scansione() const {
  return configurazione_.profilo_completo && configurazione_.riconoscitore
             ? STATO_SCANSIONE_COMPLETO
             : STATO_SCANSIONE_PARZIALE;
}

std::expected<EsitoProtezione, std::string> Motore::proteggi(std::string_view testo,
                                                             Deposito& deposito) const {
  if (!configurazione_.riconoscitore) return std::unexpected(std::string(MESSAGGIO_RIFIUTO));
  auto sostituito = sostituisci_e_controlla(testo, *configurazione_.riconoscitore, "protetto");
  if (!sostituito) return std::unexpected(std::move(sostituito.error()));
  Sostituzione& s = sostituito->sostituzione;

  // Sealing: a fresh key, a fresh nonce (inside seal), and the plaintext
  // overwritten at once, whatever the outcome.
  auto chiave = crypto::generate_key();
  if (!chiave) {
    cancella(s.mappatura);
    return std::unexpected(std::string(SORGENTE_CASUALE));
  }
  auto sigillata = pseudonymization::EncryptedMapping::seal(s.mappatura, *chiave);
  cancella(s.mappatura);
  if (!sigillata) return std::unexpected(std::string(SORGENTE_CASUALE));
  auto id = nuovo_identificativo();
  if (!id) return std::unexpected(std::move(id.error()));

  // The store's lock is taken only here, for the insertion.
  auto messa = deposito.aggiungi(*id, Voce{std::move(*sigillata), *chiave});
  if (!messa) {
    return std::unexpected(messa.error() == RifiutoDeposito::Pieno
                               ? deposito_pieno(deposito.limiti())
                               : std::string(IDENTIFICATIVO_IN_USO));
  }
  return EsitoProtezione{std::move(s.testo), std::move(*id), sostituito->conteggio, true};
}

std::expected<EsitoAnonimizzazione, std::string> Motore::anonimizza(std::string_view testo) const {
  if (!configurazione_.riconoscitore) return std::unexpected(std::string(MESSAGGIO_RIFIUTO));
  auto sostituito = sostituisci_e_controlla(testo, *configurazione_.riconoscitore, "anonimizzato");
  if (!sostituito) return std::unexpected(std::move(sostituito.error()));
  cancella(sostituito->sostituzione.mappatura);
  return EsitoAnonimizzazione{std::move(sostituito->sostituzione.testo), sostituito->conteggio,
                              true};
}

std::expected<EsitoProtezione, std::string> proteggi(std::string_view testo, Deposito& deposito) {
  return Motore{}.proteggi(testo, deposito);
}

std::expected<EsitoAnonimizzazione, std::string> anonimizza(std::string_view testo) {
  return Motore{}.anonimizza(testo);
}

std::expected<std::string, std::string> ripristina(std::string_view testo, std::string_view id,
                                                   const Deposito& deposito) {
  // The lookup copies the entry under the lock; decrypting and restoring
  // run on the copy with the lock released.
  std::optional<Voce> voce = deposito.cerca(id);
  if (!voce) return std::unexpected(std::string(NESSUNA_MAPPATURA));
  // The copy is opened where it lies; the plaintext is read in place and
  // overwritten before this returns.
  auto ripristinato = std::move(voce->mappatura).restore(testo, voce->chiave);
  if (!ripristinato) return std::unexpected(std::string(NON_DECIFRABILE));
  return std::move(*ripristinato);
}

std::expected<std::string, std::string> ripristina_json(std::string_view testo_json,
                                                        std::string_view testo, std::string_view id,
                                                        const Deposito& deposito) {
  std::optional<Voce> voce = deposito.cerca(id);
  if (!voce) return std::unexpected(std::string(NESSUNA_MAPPATURA));
  auto ripristinato = std::move(voce->mappatura).restore_json(testo_json, testo, voce->chiave);
  if (!ripristinato) return std::unexpected(std::string(NON_DECIFRABILE));
  return std::move(*ripristinato);
}

bool elimina_mappatura(std::string_view id, Deposito& deposito) { return deposito.rimuovi(id); }

}  // namespace karvelon::motore
