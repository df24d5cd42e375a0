// Reading one request line into a `Richiesta`: object form with the five
// keys, or the positional array of five values. The line is read shallow:
// only the five keys' members and the array's first values are stored, so
// other members, later values and everything nested cost no memory.
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/json/reader.hpp"

namespace karvelon::protocollo {

namespace {

// The request's fields, in the order of the positional form.
enum Campo : std::size_t { VERSIONE, OPERAZIONE, TESTO, MAPPING_ID, CORRELATION_ID, NUMERO_CAMPI };

constexpr std::array<std::string_view, NUMERO_CAMPI> CHIAVI = {
    "protocolVersion", "operazione", "testo", "mappingId", "correlationId"};

// One value more than the array form has, so that a longer array is seen as
// such by what is stored too; the total count decides.
constexpr json::Keep DA_TENERE{.members = CHIAVI, .elements = NUMERO_CAMPI + 1};

std::unexpected<ErroreLettura> fallita(std::string motivo) {
  return std::unexpected(ErroreLettura{std::move(motivo)});
}

// An optional text: absent when null, otherwise a JSON string.
std::expected<std::optional<std::string>, ErroreLettura> testo_facoltativo(json::Value& valore,
                                                                          std::string_view chiave) {
  if (valore.is_null()) return std::optional<std::string>{};
  if (!valore.is_string()) return fallita(std::string(chiave) + " non è una stringa");
  return std::optional<std::string>(std::move(valore.text));
}

std::expected<void, ErroreLettura> assegna(Richiesta& richiesta, Campo campo,
                                          json::Value& valore) {
  switch (campo) {
    case VERSIONE: {
      if (valore.is_null()) return {};
      const auto numero = valore.as_unsigned();
      if (!numero || *numero > std::numeric_limits<std::uint32_t>::max()) {
        return fallita("protocolVersion non è un intero da 0 a 4294967295");
      }
      richiesta.protocol_version = static_cast<std::uint32_t>(*numero);
      return {};
    }
    case OPERAZIONE:
      if (!valore.is_string()) return fallita("operazione non è una stringa");
      richiesta.operazione = std::move(valore.text);
      return {};
    case TESTO:
    case MAPPING_ID:
    case CORRELATION_ID: {
      auto testo = testo_facoltativo(valore, CHIAVI[campo]);
      if (!testo) return std::unexpected(std::move(testo.error()));
      std::optional<std::string>& destinazione = campo == TESTO         ? richiesta.testo
                                                 : campo == MAPPING_ID ? richiesta.mapping_id
                                                                       : richiesta.correlation_id;
      destinazione = std::move(*testo);
      return {};
    }
    case NUMERO_CAMPI:
      break;
  }
  return fallita("campo sconosciuto");
}

std::expected<Richiesta, ErroreLettura> da_oggetto(json::Value& oggetto) {
  Richiesta richiesta;
  std::array<bool, NUMERO_CAMPI> visto{};
  for (json::Member& membro : oggetto.members) {
    std::size_t campo = 0;
    while (campo < NUMERO_CAMPI && CHIAVI[campo] != membro.key) ++campo;
    if (campo == NUMERO_CAMPI) continue;  // other keys are skipped with their value
    if (visto[campo]) return fallita("chiave ripetuta: " + membro.key);
    visto[campo] = true;
    auto esito = assegna(richiesta, static_cast<Campo>(campo), membro.value);
    if (!esito) return std::unexpected(std::move(esito.error()));
  }
  if (!visto[OPERAZIONE]) return fallita("manca operazione");
  return richiesta;
}

// `valori` counts every element of the array, also those not stored.
std::expected<Richiesta, ErroreLettura> da_elenco(json::Value& elenco, std::size_t valori) {
  if (valori != NUMERO_CAMPI || elenco.elements.size() != NUMERO_CAMPI) {
    return fallita("l'elenco non ha cinque valori");
  }
  Richiesta richiesta;
  for (std::size_t campo = 0; campo < NUMERO_CAMPI; ++campo) {
    auto esito = assegna(richiesta, static_cast<Campo>(campo), elenco.elements[campo]);
    if (!esito) return std::unexpected(std::move(esito.error()));
  }
  return richiesta;
}

}  // namespace

std::expected<Richiesta, ErroreLettura> leggi_richiesta(std::string_view riga) {
  auto letto = json::parse_shallow(riga, DA_TENERE);
  if (!letto) {
    return fallita("JSON non valido al byte " + std::to_string(letto.error().offset) + ": " +
                   letto.error().reason);
  }
  json::Value& valore = letto->value;
  // One of the five keys given twice, even with equal values.
  if (letto->repeated) return fallita("chiave ripetuta");
  if (valore.is_object()) return da_oggetto(valore);
  if (valore.is_array()) return da_elenco(valore, letto->elements);
  return fallita("la richiesta non è un oggetto né un elenco");
}

}  // namespace karvelon::protocollo
