/*
 * Maps each EntityCategory to its declared name through a table indexed by the enum's 0-based
 * value, so the table has to list the names in exactly the order the enum declares them.
 */
#include "karvelon/shared_types/detected_entity.hpp"

#include <array>

namespace karvelon::shared_types {

std::string_view nome_stampato(EntityCategory categoria) {
  // Adding, removing or reordering a category in the enum needs the same change here; otherwise
  // names shift against their categories and the overlap tie-break compares the wrong names.
  static constexpr std::array<std::string_view, NUMERO_CATEGORIE> nomi = {
      "Nome", "Cognome", "NomeCompleto", "Eta", "Genere", "DataNascita",
      "LuogoNascita", "Nazionalita", "Indirizzo", "Via", "NumeroCivico", "Cap",
      "Citta", "Provincia", "Telefono", "Cellulare", "Fax", "Email", "Pec",
      "CodiceFiscale", "PartitaIva", "CodiceSdi", "Rea", "Targa", "Patente",
      "CartaIdentita", "Passaporto", "TesseraSanitaria", "NumeroProtocollo",
      "NumeroPratica", "Iban", "ContoCorrente", "CartaCredito", "Importo",
      "Stipendio", "Reddito", "CoordinateBancarie", "Azienda", "Ente",
      "DatoreLavoro", "Cliente", "Fornitore", "Ruolo", "Matricola",
      "SedeAziendale", "Patologia", "Diagnosi", "Farmaco", "Trattamento",
      "StrutturaSanitaria", "Medico", "CartellaClinica", "IndirizzoIp",
      "Password", "Token", "ApiKey", "Secret", "UrlPrivato", "Hostname",
      "IdentificativoDispositivo", "NumeroProcedimento", "NumeroSentenza",
      "Repertorio", "RiferimentoCatastale", "Foglio", "Particella", "Subalterno",
      "NumeroContratto",
  };
  const auto i = static_cast<std::size_t>(categoria);
  // A value outside 0..67, which a static_cast from a stored integer can produce, gives an empty
  // view instead of reading past the table.
  return i < nomi.size() ? nomi[i] : std::string_view{};
}

}  // namespace karvelon::shared_types
