// One span of personal data found in a text, and the categories it can have.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace karvelon::shared_types {

// 68 categories, stored as their 0-based position in this order. Only eight
// are produced by the detector; the rest belong to the model.
enum class EntityCategory : std::uint8_t {
  Nome, Cognome, NomeCompleto, Eta, Genere, DataNascita, LuogoNascita,
  Nazionalita, Indirizzo, Via, NumeroCivico, Cap, Citta, Provincia, Telefono,
  Cellulare, Fax, Email, Pec, CodiceFiscale, PartitaIva, CodiceSdi, Rea, Targa,
  Patente, CartaIdentita, Passaporto, TesseraSanitaria, NumeroProtocollo,
  NumeroPratica, Iban, ContoCorrente, CartaCredito, Importo, Stipendio,
  Reddito, CoordinateBancarie, Azienda, Ente, DatoreLavoro, Cliente, Fornitore,
  Ruolo, Matricola, SedeAziendale, Patologia, Diagnosi, Farmaco, Trattamento,
  StrutturaSanitaria, Medico, CartellaClinica, IndirizzoIp, Password, Token,
  ApiKey, Secret, UrlPrivato, Hostname, IdentificativoDispositivo,
  NumeroProcedimento, NumeroSentenza, Repertorio, RiferimentoCatastale, Foglio,
  Particella, Subalterno, NumeroContratto,
};

inline constexpr std::size_t NUMERO_CATEGORIE = 68;

// The category's name exactly as declared ("CodiceFiscale"); the overlap
// resolution breaks its last tie by comparing these names byte by byte.
std::string_view nome_stampato(EntityCategory categoria);

// One detected item. Offsets are bytes into the UTF-8 input, half-open.
struct DetectedEntity {
  std::string id;                          // rule prefix + 0-based index: "cf_0"
  std::string text;                        // input bytes [start, end)
  std::optional<std::string> placeholder;  // "[CODICE_FISCALE_1]"
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool validated = false;
  EntityCategory category = EntityCategory::Nome;

  friend bool operator==(const DetectedEntity&, const DetectedEntity&) = default;
};

using Entities = std::vector<DetectedEntity>;

}  // namespace karvelon::shared_types
