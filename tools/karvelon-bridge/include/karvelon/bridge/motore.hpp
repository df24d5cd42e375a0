// The protection engine shared by the bridge and the ingress: capabilities,
// scan, protect, anonymize, restore and delete over a mapping store.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/bridge/configurazione.hpp"
#include "karvelon/bridge/deposito.hpp"
#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::motore {

struct EsitoProtezione {
  std::string testo_protetto;
  std::string id_mappatura;
  std::uint64_t conteggio = 0;
  bool controllo_finale_superato = false;
};

struct EsitoAnonimizzazione {
  std::string testo_anonimizzato;
  std::uint64_t conteggio = 0;
  bool controllo_finale_superato = false;
};

inline constexpr std::string_view MESSAGGIO_RIFIUTO =
    "il riconoscitore di nomi non è disponibile: la protezione sarebbe parziale "
    "(codici e IBAN sì, nomi di persona no) e non può essere dichiarata riuscita";
inline constexpr std::string_view NESSUNA_MAPPATURA = "nessuna mappatura con questo identificativo";
inline constexpr std::string_view NON_DECIFRABILE = "la mappatura non è decifrabile";
inline constexpr std::string_view STATO_SCANSIONE_PARZIALE = "parziale-senza-riconoscitore";
inline constexpr std::string_view STATO_SCANSIONE_COMPLETO = "completo";

// The engine as a program configured it; it keeps no state of its own and
// may be used by many threads at once.
class Motore {
 public:
  Motore() = default;
  explicit Motore(Configurazione configurazione) : configurazione_(std::move(configurazione)) {}

  const Configurazione& configurazione() const { return configurazione_; }

  // "nerStatus" "attivo" and the vocabularies in order with a recogniser;
  // "assente" and none without.
  protocollo::Capacita capacita() const;

  // The findings a scan reports: the full profile (with the recogniser, if
  // any) when configured, otherwise scan_da_scansione.
  shared_types::Entities scansiona(std::string_view testo) const;
  // How many findings scansiona reports, without building them when the
  // default profile runs.
  std::uint64_t conta(std::string_view testo) const;
  std::uint64_t conta(text::ValidUtf8 testo) const;
  // "completo" when the recogniser took part in scansiona,
  // "parziale-senza-riconoscitore" otherwise.
  std::string_view stato_scansione() const;

  // Without a recogniser: MESSAGGIO_RIFIUTO. With one: every finding of the
  // full profile replaced by its placeholder (one per distinct value and
  // category, numbered per category in order of first appearance, never one
  // that already occurs in `testo`), the final scan passed, and the mapping
  // sealed under a fresh key and stored under a new 128-bit identifier
  // (32 lower-case hex digits). Nothing is stored when any step fails.
  std::expected<EsitoProtezione, std::string> proteggi(std::string_view testo,
                                                       Deposito& deposito) const;
  // The same replacement and final scan; nothing is stored.
  std::expected<EsitoAnonimizzazione, std::string> anonimizza(std::string_view testo) const;

 private:
  Configurazione configurazione_;
};

protocollo::Capacita capacita(bool riconoscitore_attivo, std::vector<std::string> vocabolari);

// The engine of the default configuration: they refuse every text with
// MESSAGGIO_RIFIUTO.
std::expected<EsitoProtezione, std::string> proteggi(std::string_view testo, Deposito& deposito);
std::expected<EsitoAnonimizzazione, std::string> anonimizza(std::string_view testo);

std::expected<std::string, std::string> ripristina(std::string_view testo, std::string_view id,
                                                   const Deposito& deposito);
// The same restore, answered as the contents of its JSON string
// (json::append_escaped of ripristina's text); `testo_json` is `testo` as
// the contents of a JSON string whose only escapes are \" \\ \b \f \n \r \t.
std::expected<std::string, std::string> ripristina_json(std::string_view testo_json,
                                                        std::string_view testo, std::string_view id,
                                                        const Deposito& deposito);
bool elimina_mappatura(std::string_view id, Deposito& deposito);

}  // namespace karvelon::motore
