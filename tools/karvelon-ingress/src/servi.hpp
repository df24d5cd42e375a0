// Serving one connection: read one POST, protect its "testo", answer with the
// protected result or, with a destination, forward it and answer with a
// receipt. Every answer closes the connection.
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "karvelon/io/descriptor.hpp"
#include "karvelon/bridge/motore.hpp"
#include "limiti.hpp"

namespace karvelon::ingress {

inline constexpr std::string_view CORPO_NON_JSON = "corpo non JSON";
inline constexpr std::string_view MANCA_TESTO = "manca il campo «testo»";
inline constexpr std::string_view INOLTRO_FALLITO = "inoltro fallito: ";
inline constexpr std::string_view PROTETTO_DA = "karvelon-ingress";

// The protect operation; the program passes motore::proteggi.
using Protezione = std::function<std::expected<motore::EsitoProtezione, std::string>(
    std::string_view, motore::Deposito&)>;

class BilancioCorpi;

// What the accepting side hands over with a connection.
struct Accoglienza {
  std::optional<std::chrono::steady_clock::time_point> inizio;  // when accepted; now when absent
  std::string gia_letti;                   // head bytes it has read already (at most 8192)
  std::shared_ptr<BilancioCorpi> bilancio;  // the bound on body bytes held; none when null
};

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
// A body that finds no room in the bound gets 503 with "Retry-After".
// Returns the error of writing the answer, if any.
std::expected<void, std::string> servi(io::Descriptor connessione, std::shared_ptr<motore::Deposito> deposito,
                                       std::optional<std::string> destinazione, const Protezione& proteggi,
                                       const Limiti& limiti = {}, Accoglienza accoglienza = {});

}  // namespace karvelon::ingress
