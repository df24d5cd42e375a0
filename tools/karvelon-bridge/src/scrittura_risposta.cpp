// The compact JSON text of a response: fields in record order, absent
// optional fields left out.
#include <vector>

#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/json/writer.hpp"

namespace karvelon::protocollo {

namespace {

void elenco(json::Writer& w, std::string_view chiave, const std::vector<std::string>& voci) {
  w.key(chiave).begin_array();
  for (const std::string& voce : voci) w.string(voce);
  w.end_array();
}

void testo(json::Writer& w, std::string_view chiave, const std::optional<std::string>& valore) {
  if (valore) w.key(chiave).string(*valore);
}

void booleano(json::Writer& w, std::string_view chiave, const std::optional<bool>& valore) {
  if (valore) w.key(chiave).boolean(*valore);
}

}  // namespace

std::string scrivi_risposta(const Risposta& r) {
  json::Writer w;
  w.begin_object();
  w.key("protocolVersion").unsigned_integer(r.protocol_version);
  w.key("success").boolean(r.success);
  testo(w, "correlationId", r.correlation_id);
  if (r.error) {
    w.key("error").begin_object();
    w.key("code").string(r.error->code);
    w.key("message").string(r.error->message);
    w.end_object();
  }
  testo(w, "protectedText", r.protected_text);
  testo(w, "anonymizedText", r.anonymized_text);
  testo(w, "restoredText", r.restored_text);
  testo(w, "mappingId", r.mapping_id);
  if (r.findings_count) w.key("findingsCount").unsigned_integer(*r.findings_count);
  booleano(w, "finalScanPassed", r.final_scan_passed);
  booleano(w, "reversible", r.reversible);
  if (r.capabilities) {
    const Capacita& c = *r.capabilities;
    w.key("capabilities").begin_object();
    w.key("engineVersion").string(c.engine_version);
    elenco(w, "supportedOperations", c.supported_operations);
    elenco(w, "supportedFormats", c.supported_formats);
    w.key("nerStatus").string(c.ner_status);
    elenco(w, "availableVocabularies", c.available_vocabularies);
    w.end_object();
  }
  testo(w, "status", r.status);
  w.end_object();
  return std::move(w).take();
}

}  // namespace karvelon::protocollo
