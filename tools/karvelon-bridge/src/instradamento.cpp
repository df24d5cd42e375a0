// Size limit, reading, version check, and dispatch of a request to the
// engine; the final consistency guard.
#include "karvelon/bridge/instradamento.hpp"

#include <array>
#include <optional>
#include <string>


namespace karvelon::instradamento {

namespace {

using Richiesta = protocollo::RichiestaVista;
using protocollo::Risposta;

// Copied into an owned string because the response outlives the views of the request line.
std::optional<std::string> correlazione(const Richiesta& richiesta) {
  if (!richiesta.correlation_id) return std::nullopt;
  return std::string(*richiesta.correlation_id);
}

// A success carrying the request's correlation identifier.
Risposta riuscita(const Richiesta& richiesta) {
  Risposta risposta;
  risposta.success = true;
  risposta.correlation_id = correlazione(richiesta);
  return risposta;
}

Risposta mancano(const Richiesta& richiesta, std::string_view messaggio) {
  return Risposta::errore(correlazione(richiesta), "PARAMETRI_MANCANTI", messaggio);
}

constexpr std::string_view MANCA_TESTO = "manca il campo «testo»";

// Marks the final scan as failed on the error response, so the client sees why the operation was
// refused.
Risposta controllo_fallito(const Richiesta& richiesta, std::string_view messaggio) {
  Risposta risposta =
      Risposta::errore(correlazione(richiesta), "CONTROLLO_FINALE_FALLITO", messaggio);
  risposta.final_scan_passed = false;
  return risposta;
}

// Answers without touching the store or the engine.
Risposta salute(const Richiesta& richiesta, motore::Deposito&, const motore::Motore& ) {
  Risposta risposta = riuscita(richiesta);
  risposta.status = "attivo";
  return risposta;
}

Risposta capacita(const Richiesta& richiesta, motore::Deposito&, const motore::Motore& m) {
  Risposta risposta = riuscita(richiesta);
  risposta.capabilities = m.capacita();
  return risposta;
}

// Only the number of findings leaves the bridge; the entities are discarded.
Risposta scansiona(const Richiesta& richiesta, motore::Deposito&, const motore::Motore& m) {
  // A missing text is reported as a missing parameter before the engine is called.
  if (!richiesta.testo) return mancano(richiesta, MANCA_TESTO);
  Risposta risposta = riuscita(richiesta);
  // When the reader already knows the text is valid UTF-8, the checked overload is used so the
  // text is not checked again.
  risposta.findings_count = richiesta.testo_verificato ? m.conta(*richiesta.testo_verificato)
                                                       : m.conta(*richiesta.testo);
  risposta.status = std::string(m.stato_scansione());
  return risposta;
}

// The engine stores the mapping in `deposito`; the response carries only its id, so the text can
// be restored later through restoreText.
Risposta proteggi(const Richiesta& richiesta, motore::Deposito& deposito, const motore::Motore& m) {
  if (!richiesta.testo) return mancano(richiesta, MANCA_TESTO);
  auto esito = m.proteggi(*richiesta.testo, deposito);
  // Any failure the engine reports becomes CONTROLLO_FINALE_FALLITO, with its message passed on
  // unchanged.
  if (!esito) return controllo_fallito(richiesta, esito.error());
  Risposta risposta = riuscita(richiesta);
  risposta.protected_text = std::move(esito->testo_protetto);
  risposta.mapping_id = std::move(esito->id_mappatura);
  risposta.findings_count = esito->conteggio;
  risposta.final_scan_passed = esito->controllo_finale_superato;
  risposta.reversible = true;
  return risposta;
}

// Nothing is stored, so the result is marked as not reversible.
Risposta anonimizza(const Richiesta& richiesta, motore::Deposito&, const motore::Motore& m) {
  if (!richiesta.testo) return mancano(richiesta, MANCA_TESTO);
  auto esito = m.anonimizza(*richiesta.testo);
  if (!esito) return controllo_fallito(richiesta, esito.error());
  Risposta risposta = riuscita(richiesta);
  risposta.anonymized_text = std::move(esito->testo_anonimizzato);
  risposta.findings_count = esito->conteggio;
  risposta.final_scan_passed = esito->controllo_finale_superato;
  risposta.reversible = false;
  return risposta;
}

// Both the text and the mapping id must be present; the engine's failure message is passed on as
// RIPRISTINO_FALLITO.
Risposta ripristina(const Richiesta& richiesta, motore::Deposito& deposito, const motore::Motore& ) {
  if (!richiesta.testo || !richiesta.mapping_id) {
    return mancano(richiesta, "servono sia il testo sia l'identificativo della mappatura");
  }
  auto testo = motore::ripristina(*richiesta.testo, *richiesta.mapping_id, deposito);
  if (!testo) return Risposta::errore(correlazione(richiesta), "RIPRISTINO_FALLITO", testo.error());
  Risposta risposta = riuscita(richiesta);
  risposta.restored_text = std::move(*testo);
  return risposta;
}

// Succeeds whether or not the id was present; only "status" tells "eliminata" from "non trovata".
Risposta elimina(const Richiesta& richiesta, motore::Deposito& deposito, const motore::Motore& ) {
  if (!richiesta.mapping_id) return mancano(richiesta, "serve l'identificativo della mappatura");
  Risposta risposta = riuscita(richiesta);
  risposta.status =
      motore::elimina_mappatura(*richiesta.mapping_id, deposito) ? "eliminata" : "non trovata";
  return risposta;
}

struct Operazione {
  std::string_view nome;  // compared byte for byte
  Risposta (*servi)(const Richiesta&, motore::Deposito&, const motore::Motore&);
};

// One row per operation, in the order "capabilities" lists them.
constexpr std::array OPERAZIONI{
    Operazione{"health", salute},           Operazione{"capabilities", capacita},
    Operazione{"scanText", scansiona},
    Operazione{"protectText", proteggi},    Operazione{"anonymizeText", anonimizza},
    Operazione{"restoreText", ripristina},  Operazione{"deleteMapping", elimina},
};

// Built at compile time from OPERAZIONI, so the list that operazioni() returns and the table used
// for dispatch cannot differ.
constexpr auto NOMI = [] {
  std::array<std::string_view, OPERAZIONI.size()> nomi{};
  for (std::size_t i = 0; i < OPERAZIONI.size(); ++i) nomi[i] = OPERAZIONI[i].nome;
  return nomi;
}();

// No correlation identifier: the line could not be read, so there is none to return.
Risposta non_valida() {
  return Risposta::errore(std::nullopt, "RICHIESTA_NON_VALIDA", "la richiesta non è JSON valido");
}

// Version check and dispatch of a request already read.
Risposta servi(const Richiesta& richiesta, motore::Deposito& deposito, const motore::Motore& m) {
  // An absent version is accepted. With version 2 the message reads "questo bridge parla la
  // versione 1, ricevuta 2".
  if (richiesta.protocol_version &&
      *richiesta.protocol_version != protocollo::VERSIONE_PROTOCOLLO) {
    return Risposta::errore(correlazione(richiesta), "VERSIONE_NON_SUPPORTATA",
                            "questo bridge parla la versione " +
                                std::to_string(protocollo::VERSIONE_PROTOCOLLO) + ", ricevuta " +
                                std::to_string(*richiesta.protocol_version));
  }
  // Linear search over the seven rows; names match only when identical, so "HEALTH" is unknown.
  for (const Operazione& operazione : OPERAZIONI) {
    if (operazione.nome == richiesta.operazione) return operazione.servi(richiesta, deposito, m);
  }
  return Risposta::errore(correlazione(richiesta), "OPERAZIONE_SCONOSCIUTA",
                          "operazione non riconosciuta: " + std::string(richiesta.operazione));
}

// Reading with the general reader, then the same dispatch.
Risposta servi_letta(std::string_view riga, motore::Deposito& deposito, const motore::Motore& m) {
  const auto richiesta = protocollo::leggi_richiesta(riga);
  if (!richiesta) return non_valida();
  return servi(protocollo::vista(*richiesta), deposito, m);
}

}  // namespace

// A view into a static array, valid for the whole run.
std::span<const std::string_view> operazioni() { return NOMI; }

Risposta risposta_troppo_grande() {
  return Risposta::errore(std::nullopt, "RICHIESTA_TROPPO_GRANDE",
                          "la richiesta supera il limite di 4194304 byte");
}

Risposta instrada(std::string_view riga, motore::Deposito& deposito, const motore::Motore& m) {
  // The size is checked before any parsing, so an oversized line is never read.
  if (riga.size() > LIMITE_RICHIESTA) return risposta_troppo_grande();
  const auto valida = text::ValidUtf8::check(riga);
  // The fast reader needs checked UTF-8; any other line goes straight to the general reader, which
  // decides what to answer.
  if (!valida) return servi_letta(riga, deposito, m);
  // Holds decoded escapes of "testo"; the request's views into it are used only within this call.
  std::string decodificato;
  return instrada(*valida, deposito, m, decodificato);
}

Risposta instrada(text::ValidUtf8 riga, motore::Deposito& deposito, const motore::Motore& m,
                  std::string& decodificato) {
  // Checked again because this overload is also called directly.
  if (riga.size() > LIMITE_RICHIESTA) return risposta_troppo_grande();
  if (const auto richiesta = protocollo::leggi_richiesta_rapida(riga, decodificato)) {
    return servi(*richiesta, deposito, m);
  }
  return servi_letta(riga.bytes(), deposito, m);
}

// `final_scan_passed == false` holds only when the field is present and false, so responses
// without a final scan pass through unchanged.
Risposta verifica_coerenza(Risposta risposta) {
  if (risposta.success && risposta.final_scan_passed == false) {
    return Risposta::errore(risposta.correlation_id, "INCOERENZA_INTERNA",
                            "il controllo finale non è riuscito ma la risposta risultava positiva");
  }
  return risposta;
}

// Uses a default-constructed engine.
Risposta instrada(std::string_view riga, motore::Deposito& deposito) {
  return instrada(riga, deposito, motore::Motore{});
}

Risposta tratta_richiesta(std::string_view riga, motore::Deposito& deposito,
                          const motore::Motore& m) {
  return verifica_coerenza(instrada(riga, deposito, m));
}

Risposta tratta_richiesta(text::ValidUtf8 riga, motore::Deposito& deposito,
                          const motore::Motore& m, std::string& decodificato) {
  return verifica_coerenza(instrada(riga, deposito, m, decodificato));
}

// The same decisions as tratta_richiesta, but the response is appended to `uscita`, and a restore
// can be answered without escaping its text a second time.
void rispondi(text::ValidUtf8 riga, motore::Deposito& deposito, const motore::Motore& m,
              std::string& decodificato, std::string& uscita) {
  if (riga.size() > LIMITE_RICHIESTA) {
    protocollo::aggiungi_risposta(uscita, verifica_coerenza(risposta_troppo_grande()));
    return;
  }
  const auto richiesta = protocollo::leggi_richiesta_rapida(riga, decodificato);
  if (!richiesta) {
    protocollo::aggiungi_risposta(uscita, verifica_coerenza(servi_letta(riga.bytes(), deposito, m)));
    return;
  }
  // A restore that passes the version check and has both its members, with
  // the text as written in the line: the same answer, escaped once.
  const bool versione_giusta =
      !richiesta->protocol_version || *richiesta->protocol_version == protocollo::VERSIONE_PROTOCOLLO;
  // testo_json is set only when the line's escapes are the two-character ones that
  // json::append_escaped writes, so ripristina_json can return text already escaped, which the
  // three-argument aggiungi_risposta writes as it is.
  if (versione_giusta && richiesta->operazione == "restoreText" && richiesta->testo &&
      richiesta->mapping_id && richiesta->testo_json) {
    auto testo = motore::ripristina_json(*richiesta->testo_json, *richiesta->testo,
                                         *richiesta->mapping_id, deposito);
    if (testo) {
      // `riuscita` carries only success and the correlation id; the restored text is given
      // separately.
      protocollo::aggiungi_risposta(uscita, verifica_coerenza(riuscita(*richiesta)), *testo);
    } else {
      protocollo::aggiungi_risposta(
          uscita, verifica_coerenza(Risposta::errore(correlazione(*richiesta), "RIPRISTINO_FALLITO",
                                                     testo.error())));
    }
    return;
  }
  // Every other request the fast reader accepted goes through the normal version check and
  // dispatch.
  protocollo::aggiungi_risposta(uscita, verifica_coerenza(servi(*richiesta, deposito, m)));
}

Risposta tratta_richiesta(std::string_view riga, motore::Deposito& deposito) {
  return tratta_richiesta(riga, deposito, motore::Motore{});
}

}  // namespace karvelon::instradamento
