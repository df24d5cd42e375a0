// Name resolution through the system resolver (getaddrinfo): numeric IP
// literals are taken as they are, other names are looked up.
#pragma once

#include <netdb.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

namespace karvelon::ingress {

struct LiberaIndirizzi {
  void operator()(addrinfo* lista) const noexcept { ::freeaddrinfo(lista); }
};
using ListaIndirizzi = std::unique_ptr<addrinfo, LiberaIndirizzi>;

// The stream-socket addresses of `host` and `porta`, in the resolver's order
// (AI_PASSIVE when `per_ascolto`). Failure: the resolver's error text.
std::expected<ListaIndirizzi, std::string> risolvi(const std::string& host, std::uint16_t porta,
                                                   bool per_ascolto);

}  // namespace karvelon::ingress
