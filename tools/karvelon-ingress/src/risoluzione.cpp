/*
 * Resolves a host and port into stream-socket addresses with getaddrinfo and returns the list
 * inside a ListaIndirizzi, whose deleter frees it with freeaddrinfo.
 */
#include "karvelon/io/error_text.hpp"
#include "risoluzione.hpp"

#include <cerrno>
#include <string>


namespace karvelon::ingress {

std::expected<ListaIndirizzi, std::string> risolvi(const std::string& host, std::uint16_t porta,
                                                   bool per_ascolto) {
  addrinfo richiesta{};
  richiesta.ai_family = AF_UNSPEC;
  richiesta.ai_socktype = SOCK_STREAM;
  // AI_NUMERICSERV because the port is passed as its decimal text, so no service name is looked
  // up; AI_PASSIVE only for listening.
  richiesta.ai_flags = AI_NUMERICSERV | (per_ascolto ? AI_PASSIVE : 0);
  const std::string servizio = std::to_string(porta);
  addrinfo* lista = nullptr;
  const int esito = ::getaddrinfo(host.c_str(), servizio.c_str(), &richiesta, &lista);
  if (esito != 0) {
    // EAI_SYSTEM leaves the cause in errno; other codes get gai_strerror's text.
    if (esito == EAI_SYSTEM) return std::unexpected(io::error_text(errno));
    return std::unexpected(std::string(::gai_strerror(esito)));
  }
  return ListaIndirizzi(lista);
}

}  // namespace karvelon::ingress
