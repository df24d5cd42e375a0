// Serving one connection: read one POST, protect its "testo", answer with the
// protected result or, with a destination, forward it and answer with a
// receipt. Every answer closes the connection.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "karvelon/bridge/motore.hpp"
#include "karvelon/ingress/descrittore.hpp"
#include "karvelon/ingress/limiti.hpp"

namespace karvelon::ingress {

inline constexpr std::string_view CORPO_NON_JSON = "corpo non JSON";
inline constexpr std::string_view MANCA_TESTO = "manca il campo «testo»";
inline constexpr std::string_view INOLTRO_FALLITO = "inoltro fallito: ";
inline constexpr std::string_view PROTETTO_DA = "karvelon-ingress";

// The protect operation; the program passes motore::proteggi.
using Protezione = std::function<std::expected<motore::EsitoProtezione, std::string>(
    std::string_view, motore::Deposito&)>;

// The status and body of the answer to a request body already read.
struct Esito {
  int stato = 0;
  std::string corpo;
};

// Steps after reading: the body as one JSON value, its last "testo", the
// protect call, and the answer or the forward with its receipt.
Esito tratta_corpo(std::string_view corpo, motore::Deposito& deposito,
                   const std::optional<std::string>& destinazione, const Protezione& proteggi,
                   const Limiti& limiti);

// Serves the connection start to end and closes it. After the answer the
// sending side is shut and what the client still sends is discarded (within
// tempo_scarico and max_scarico) so that the answer reaches it whole.
// Returns the error of writing the answer, if any.
std::expected<void, std::string> servi(Descrittore connessione, std::shared_ptr<motore::Deposito> deposito,
                                       std::optional<std::string> destinazione, const Protezione& proteggi,
                                       const Limiti& limiti = {});

}  // namespace karvelon::ingress
