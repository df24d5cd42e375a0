// The listening socket: the listen address read as host:port, resolved, and
// bound with address reuse and a backlog of 128.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "karvelon/io/descriptor.hpp"


namespace karvelon::ingress {

inline constexpr int CODA_ASCOLTO = 128;

struct IndirizzoAscolto {
  std::string host;  // never empty; an IPv6 literal loses its brackets
  std::uint16_t porta = 0;

  bool operator==(const IndirizzoAscolto&) const = default;
};

inline constexpr std::string_view INDIRIZZO_MALFORMATO =
    "l'indirizzo deve avere la forma host:porta, con un host non vuoto e una porta decimale da 0 a "
    "65535";

// Splits the text at its last ":"; the host must not be empty and the port
// must be decimal digits only, at most 65535. Failure: INDIRIZZO_MALFORMATO.
std::expected<IndirizzoAscolto, std::string> analizza_indirizzo_ascolto(std::string_view testo);

// Resolves the address (numeric literals directly) and listens on the first
// resolved address that can be bound. Failure: the error text of resolution
// or of the last address tried.
std::expected<io::Descriptor, std::string> apri_ascolto(std::string_view testo);

}  // namespace karvelon::ingress
