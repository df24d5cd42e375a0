/*
 * Turns a host:port listen text into a listening socket. analizza_indirizzo_ascolto splits and
 * checks the text. apri_ascolto resolves the host through risolvi and tries each resolved address
 * in turn until one accepts socket, bind and listen.
 */
#include "karvelon/io/error_text.hpp"
#include "karvelon/io/descriptor.hpp"
#include "ascolto.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "inoltra.hpp"
#include "numero_decimale.hpp"
#include "risoluzione.hpp"

namespace karvelon::ingress {

std::expected<IndirizzoAscolto, std::string> analizza_indirizzo_ascolto(std::string_view testo) {
  const auto malformato = [] { return std::unexpected(std::string(INDIRIZZO_MALFORMATO)); };
  // Splitting at the last colon keeps an IPv6 literal's inner colons: "[::1]:8080" gives host
  // "[::1]" and port 8080, and the brackets are stripped afterwards.
  const auto due_punti = testo.rfind(':');
  if (due_punti == std::string_view::npos) return malformato();
  std::string_view host = testo.substr(0, due_punti);
  const auto porta = decimale_senza_segno(testo.substr(due_punti + 1), false);
  if (!porta || *porta > 65535) return malformato();
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return malformato();
  return IndirizzoAscolto{std::string(host), static_cast<std::uint16_t>(*porta)};
}

std::expected<io::Descriptor, std::string> apri_ascolto(std::string_view testo) {
  auto indirizzo = analizza_indirizzo_ascolto(testo);
  if (!indirizzo) return std::unexpected(indirizzo.error());
  auto lista = risolvi(indirizzo->host, indirizzo->porta, true);
  if (!lista) return std::unexpected(lista.error());

  // This is kept across attempts so the failure reported is the last address's; an empty list
  // leaves NESSUN_INDIRIZZO.
  std::string ultimo_errore(NESSUN_INDIRIZZO);
  for (const addrinfo* a = lista->get(); a != nullptr; a = a->ai_next) {
    io::Descriptor presa(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
    const int uno = 1;
    if (!presa.valid() ||
        ::setsockopt(presa.get(), SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno) != 0 ||
        ::bind(presa.get(), a->ai_addr, a->ai_addrlen) != 0 || ::listen(presa.get(), CODA_ASCOLTO) != 0) {
      ultimo_errore = io::error_text(errno);
      continue;
    }
    return presa;
  }
  return std::unexpected(ultimo_errore);
}

}  // namespace karvelon::ingress
