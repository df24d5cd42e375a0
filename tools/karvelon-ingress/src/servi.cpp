/*
 * Serves one connection end to end. servi reads the request, using any bytes, start time and body
 * budget handed over by the accepting side. tratta_corpo turns the body into a status and a JSON
 * answer, which rispondi writes before the connection is shut and drained. tratta_corpo keeps only
 * the "testo" member of the body and protects it through `proteggi` with the shared store. It then
 * either returns the protected result or forwards it and returns a receipt.
 */
#include "karvelon/io/deadline.hpp"
#include "karvelon/io/descriptor.hpp"
#include "servi.hpp"

#include <array>
#include <string_view>

#include "lettura_richiesta.hpp"
#include "inoltra.hpp"
#include "richiesta.hpp"
#include "risposta.hpp"
#include "karvelon/json/reader.hpp"
#include "karvelon/json/writer.hpp"

namespace karvelon::ingress {
namespace {

// The body is read shallow: only "testo" is stored (its last occurrence), so
// other members, repeats and nesting cost no memory.
constexpr std::array<std::string_view, 1> CHIAVI_CORPO = {"testo"};

// The string of the last member "testo" of a top-level object.
const std::string* testo_del_corpo(const json::Value& valore) {
  if (!valore.is_object()) return nullptr;
  // Scanned from the end so the last "testo" wins: {"testo":"a","testo":"b"} yields "b". A last
  // "testo" that is not a string gives null even when an earlier one was a string.
  for (auto it = valore.members.rbegin(); it != valore.members.rend(); ++it) {
    if (it->key == "testo") return it->value.is_string() ? &it->value.text : nullptr;
  }
  return nullptr;
}

// Members in ascending byte order of their names.
std::string risultato_protetto(const motore::EsitoProtezione& esito) {
  json::Writer w;
  // The keys are written in the order listed, so a new member must be placed by its name to keep
  // that ordering.
  w.begin_object()
      .key("findingsCount").unsigned_integer(esito.conteggio)
      .key("mappingId").string(esito.id_mappatura)
      .key("protectedBy").string(PROTETTO_DA)
      .key("protectedText").string(esito.testo_protetto)
      .end_object();
  return std::move(w).take();
}

std::string ricevuta(const motore::EsitoProtezione& esito) {
  json::Writer w;
  w.begin_object()
      .key("findingsCount").unsigned_integer(esito.conteggio)
      .key("mappingId").string(esito.id_mappatura)
      .key("success").boolean(true)
      .end_object();
  return std::move(w).take();
}

}  // namespace

Esito tratta_corpo(std::string_view corpo, motore::Deposito& deposito,
                   const std::optional<std::string>& destinazione, const Protezione& proteggi,
                   const Limiti& limiti) {
  // elements = 0 keeps no array elements, so arrays in the body hold nothing once parsed.
  const auto letto = json::parse_shallow(corpo, json::Keep{.members = CHIAVI_CORPO, .elements = 0});
  if (!letto) return {400, errore_json(CORPO_NON_JSON)};
  // A top-level array or scalar, or a missing or non-string "testo", all end as MANCA_TESTO.
  const std::string* testo = testo_del_corpo(letto->value);
  if (testo == nullptr) return {400, errore_json(MANCA_TESTO)};

  auto esito = proteggi(*testo, deposito);
  // A protection failure is 422 with the engine's own message.
  if (!esito) return {422, errore_json(esito.error())};

  std::string protetto = risultato_protetto(*esito);
  // Without a destination, the caller receives the protected text itself.
  if (!destinazione) return {200, std::move(protetto)};

  auto inoltrato = inoltra(*destinazione, protetto, limiti);
  // The forwarded body is exactly the JSON the caller would otherwise have received; after a
  // successful forward, the caller gets only the receipt, without the protected text.
  if (!inoltrato) return {502, errore_json(std::string(INOLTRO_FALLITO) + inoltrato.error())};
  return {200, ricevuta(*esito)};
}

std::expected<void, std::string> servi(io::Descriptor connessione, std::shared_ptr<motore::Deposito> deposito,
                                       std::optional<std::string> destinazione, const Protezione& proteggi,
                                       const Limiti& limiti, Accoglienza accoglienza) {
  // Without a start handed over, the deadlines count from this call.
  const io::Deadline inizio = accoglienza.inizio.value_or(io::Clock::now());
  Esito esito;
  // A null budget pointer means the body is read without booking.
  if (auto letta = leggi_richiesta_accolta(connessione.get(), limiti, inizio, accoglienza.gia_letti,
                                           accoglienza.bilancio.get());
      !letta) {
    esito = {letta.error().stato, errore_json(letta.error().messaggio)};
  } else {
    esito = tratta_corpo(letta->corpo, *deposito, destinazione, proteggi, limiti);
    // The body's memory and its booking go before the answer is written.
  }
  // Only 503 answers carry Retry-After; here they come only from a failed body booking.
  const std::string_view altre = esito.stato == 503 ? RIPROVA_TRA_UN_SECONDO : std::string_view{};
  // The answer's deadline counts from the moment writing starts, not from the request's start.
  auto scritto = rispondi(connessione.get(), esito.stato, esito.corpo, io::Clock::now() + limiti.tempo_risposta, altre);
  // Draining follows only a complete write; a failed write is returned without it.
  if (scritto) io::shut_and_drain(connessione.get(), limiti.tempo_scarico, limiti.max_scarico);
  return scritto;  // the connection closes here
}

}  // namespace karvelon::ingress
