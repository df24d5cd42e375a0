// Reading a request as the accepting side hands it over: with the head bytes
// it has already read, the moment the connection was accepted and the bound
// on body bytes held by all connections.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "karvelon/io/deadline.hpp"
#include "bilancio_corpi.hpp"
#include "limiti.hpp"

namespace karvelon::ingress {

struct RichiestaLetta {
  std::string corpo;
  std::optional<BilancioCorpi::Prenotazione> prenotazione;  // held while the body is
};

// The status and message of a refused request: 400, or 503 when the body
// could not get room within the request's time.
struct Rifiuto {
  int stato = 400;
  std::string messaggio;
};

// As leggi_richiesta, with `gia_letti` (at most 8192 bytes) taken before the
// connection, and the body booked in `bilancio` (when given) before it is
// read. An "Expect: 100-continue" head gets "HTTP/1.1 100 Continue" once the
// body is booked, when limiti.continua is set and no body byte has come yet.
std::expected<RichiestaLetta, Rifiuto> leggi_richiesta_accolta(int connessione, const Limiti& limiti,
                                                               io::Deadline inizio, std::string_view gia_letti,
                                                               BilancioCorpi* bilancio);

// Whether reading a head from `letti` comes to its end (the blank line, or a
// refusal) without further bytes; false when it would wait for more.
bool testata_decisa(std::string_view letti, const Limiti& limiti);

}  // namespace karvelon::ingress
