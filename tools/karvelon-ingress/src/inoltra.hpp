// The forwarding client: one POST of a protected result to the destination,
// the reply judged by its status line alone.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "limiti.hpp"

namespace karvelon::ingress {

inline constexpr std::string_view SOLO_HTTP = "sono accettati solo indirizzi http:// (vedi il commento)";
inline constexpr std::string_view RISPOSTA_ILLEGGIBILE = "risposta illeggibile";
inline constexpr std::string_view NESSUN_INDIRIZZO = "could not resolve to any addresses";
inline constexpr std::string_view SCRITTURA_INCOMPLETA = "failed to write whole buffer";
inline constexpr std::string_view NON_UTF8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view SCAMBIO_SCADUTO =
    "la destinazione non ha concluso la risposta entro il tempo concesso";

struct Destinazione {
  std::string host;      // used unchanged: IP literal or a name for the resolver
  std::uint16_t porta = 80;
  std::string percorso;  // from the first "/" after the scheme, or "/"

  bool operator==(const Destinazione&) const = default;
};

// Reads an "http://" destination. Failure: SOLO_HTTP.
std::expected<Destinazione, std::string> analizza_destinazione(std::string_view destinazione);

// Posts `corpo` to the destination and succeeds when the reply begins with
// "HTTP/1.1 2" or "HTTP/1.0 2"; otherwise fails with the reply's first line
// or the error met on the way. Connecting, the exchange and the size of the
// reply read are bounded by `limiti`.
std::expected<void, std::string> inoltra(std::string_view destinazione, std::string_view corpo,
                                         const Limiti& limiti = {});

}  // namespace karvelon::ingress
