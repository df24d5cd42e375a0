// The protection engine shared by the bridge and the ingress: the mapping
// store and the operations on it.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/crypto/aes_gcm.hpp"
#include "karvelon/pseudonymization/entity_mapping.hpp"

namespace karvelon::motore {

// One stored entry: the sealed mapping and the key that opens it.
struct Voce {
  pseudonymization::EncryptedMapping mappatura;
  crypto::Key chiave;
};

// The in-memory mapping store; one lock guards the map, held only for a
// lookup with copy, a removal or an insertion.
class Deposito {
 public:
  static std::shared_ptr<Deposito> nuovo();

  // Copies the entry under `id`, if there is one.
  std::optional<Voce> cerca(std::string_view id) const;
  // Stores an entry (replacing any entry with the same identifier).
  void inserisci(std::string id, Voce voce);
  // Removes the entry; true when there was one.
  bool rimuovi(std::string_view id);

 private:
  mutable std::mutex lock_;
  std::unordered_map<std::string, Voce> voci_;
};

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

protocollo::Capacita capacita(bool riconoscitore_attivo, std::vector<std::string> vocabolari);

// The present engine refuses every text with MESSAGGIO_RIFIUTO.
std::expected<EsitoProtezione, std::string> proteggi(std::string_view testo, Deposito& deposito);
std::expected<EsitoAnonimizzazione, std::string> anonimizza(std::string_view testo);

std::expected<std::string, std::string> ripristina(std::string_view testo, std::string_view id,
                                                   const Deposito& deposito);
bool elimina_mappatura(std::string_view id, Deposito& deposito);

}  // namespace karvelon::motore
