// The compact JSON text of a response: fields in record order, absent
// optional fields left out. Written straight into the caller's buffer.
#include <charconv>
#include <vector>

#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/json/writer.hpp"

namespace karvelon::protocollo {

namespace {

// Appends `"chiave":`; `primo` tells whether a comma goes before it.
void chiave(std::string& out, std::string_view nome, bool primo = false) {
  // Every member but the first of an object passes primo false, so commas fall only between
  // members.
  if (!primo) out.push_back(',');
  out.push_back('"');
  out.append(nome);  // the names are plain ASCII: nothing to escape
  out.append("\":");
}

void numero(std::string& out, std::uint64_t valore) {
  // Twenty digits hold the largest uint64_t, 18446744073709551615, so to_chars always has room.
  char cifre[20];
  const auto fine = std::to_chars(cifre, cifre + sizeof cifre, valore).ptr;
  out.append(cifre, fine);
}

void booleano(std::string& out, bool valore) { out.append(valore ? "true" : "false"); }

void elenco(std::string& out, std::string_view nome, const std::vector<std::string>& voci,
            bool primo = false) {
  chiave(out, nome, primo);
  out.push_back('[');
  // Each item is escaped by json::append_string; an empty vector writes "[]".
  for (std::size_t i = 0; i < voci.size(); ++i) {
    if (i > 0) out.push_back(',');
    json::append_string(out, voci[i]);
  }
  out.push_back(']');
}

// An absent optional writes nothing, not even a comma, so the field is left out instead of written
// as null.
void testo(std::string& out, std::string_view nome, const std::optional<std::string>& valore) {
  if (!valore) return;
  chiave(out, nome);
  json::append_string(out, *valore);
}

void booleano(std::string& out, std::string_view nome, const std::optional<bool>& valore) {
  if (!valore) return;
  chiave(out, nome);
  booleano(out, *valore);
}

}  // namespace

namespace {

// The order of calls here is the order on the wire; the tests compare whole lines such as
// {"protocolVersion":1,"success":true,"status":"attivo"}, so moving a call changes the output.
void aggiungi(std::string& out, const Risposta& r, const std::string_view* restored_json) {
  out.push_back('{');
  // protocolVersion always comes first and is never absent, so it alone is written without a
  // leading comma.
  chiave(out, "protocolVersion", true);
  numero(out, r.protocol_version);
  chiave(out, "success");
  booleano(out, r.success);
  testo(out, "correlationId", r.correlation_id);
  if (r.error) {
    chiave(out, "error");
    out.push_back('{');
    chiave(out, "code", true);
    json::append_string(out, r.error->code);
    chiave(out, "message");
    json::append_string(out, r.error->message);
    out.push_back('}');
  }
  testo(out, "protectedText", r.protected_text);
  testo(out, "anonymizedText", r.anonymized_text);
  // restored_json is text already escaped for a JSON string: it goes between the quotes as is and
  // takes the place of r.restored_text, which is then not written.
  if (restored_json != nullptr) {
    chiave(out, "restoredText");
    out.push_back('"');
    out.append(*restored_json);
    out.push_back('"');
  } else {
    testo(out, "restoredText", r.restored_text);
  }
  testo(out, "mappingId", r.mapping_id);
  // Only an empty optional is skipped, so a count of zero is still written; the tests expect
  // "findingsCount":0.
  if (r.findings_count) {
    chiave(out, "findingsCount");
    numero(out, *r.findings_count);
  }
  booleano(out, "finalScanPassed", r.final_scan_passed);
  booleano(out, "reversible", r.reversible);
  // Inside capabilities all five members are written, and the three lists appear even when they
  // are empty.
  if (r.capabilities) {
    const Capacita& c = *r.capabilities;
    chiave(out, "capabilities");
    out.push_back('{');
    chiave(out, "engineVersion", true);
    json::append_string(out, c.engine_version);
    elenco(out, "supportedOperations", c.supported_operations);
    elenco(out, "supportedFormats", c.supported_formats);
    chiave(out, "nerStatus");
    json::append_string(out, c.ner_status);
    elenco(out, "availableVocabularies", c.available_vocabularies);
    out.push_back('}');
  }
  testo(out, "status", r.status);
  out.push_back('}');
}

}  // namespace

void aggiungi_risposta(std::string& out, const Risposta& r) { aggiungi(out, r, nullptr); }

void aggiungi_risposta(std::string& out, const Risposta& r, std::string_view restored_text_json) {
  aggiungi(out, r, &restored_text_json);
}

// Builds the line in a fresh string by the same path the appending overload uses.
std::string scrivi_risposta(const Risposta& risposta) {
  std::string out;
  aggiungi_risposta(out, risposta);
  return out;
}

}  // namespace karvelon::protocollo
