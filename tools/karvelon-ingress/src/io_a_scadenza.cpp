/*
 * Socket I/O bounded by a deadline. ricevi and invia_tutto first try a non-blocking call and, on
 * EAGAIN, wait in attendi, which polls for at most the time left. scarica_dopo_risposta drains the
 * peer through ricevi before the caller closes.
 */
#include "io_a_scadenza.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace karvelon::ingress {

std::string testo_errore(int codice) {
  char buffer[256];
  // The GNU strerror_r returns the text, in `buffer` or a static string.
  return ::strerror_r(codice, buffer, sizeof buffer);
}

std::expected<void, Guasto> attendi(int fd, short eventi, Scadenza scadenza) {
  for (;;) {
    // The time left is rounded up, so a fraction of a millisecond still polls for 1 ms instead of
    // counting as expired.
    auto resto = std::chrono::ceil<std::chrono::milliseconds>(scadenza - Orologio::now());
    if (resto.count() <= 0) return std::unexpected(Guasto{Guasto::Tipo::Scaduto, 0});
    pollfd p{fd, eventi, 0};
    // Each poll is capped at 60 seconds; the loop recomputes the time left, so longer deadlines
    // still hold.
    int attesa = resto.count() > 60000 ? 60000 : static_cast<int>(resto.count());
    int n = ::poll(&p, 1, attesa);
    if (n > 0) return {};  // ready, or an error condition the next call reports
    // On EINTR, or when this slice times out with 0, the loop goes round again and rechecks the
    // deadline.
    if (n < 0 && errno != EINTR) return std::unexpected(Guasto{Guasto::Tipo::Sistema, errno});
  }
}

std::expected<std::size_t, Guasto> ricevi(int fd, char* destinazione, std::size_t n, Scadenza scadenza) {
  for (;;) {
    // MSG_DONTWAIT keeps the call from blocking whatever the socket's mode, so only poll waits.
    ssize_t letti = ::recv(fd, destinazione, n, MSG_DONTWAIT);
    if (letti >= 0) return static_cast<std::size_t>(letti);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(Guasto{Guasto::Tipo::Sistema, errno});
    if (auto pronto = attendi(fd, POLLIN, scadenza); !pronto) return std::unexpected(pronto.error());
  }
}

std::expected<void, Guasto> invia_tutto(int fd, std::string_view dati, Scadenza scadenza) {
  while (!dati.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE.
    ssize_t scritti = ::send(fd, dati.data(), dati.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (scritti > 0) {
      dati.remove_prefix(static_cast<std::size_t>(scritti));
      continue;
    }
    if (scritti == 0) return std::unexpected(Guasto{Guasto::Tipo::NienteScritto, 0});
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(Guasto{Guasto::Tipo::Sistema, errno});
    if (auto pronto = attendi(fd, POLLOUT, scadenza); !pronto) return std::unexpected(pronto.error());
  }
  return {};
}

void scarica_dopo_risposta(int fd, std::chrono::milliseconds tempo, std::size_t massimo) {
  if (::shutdown(fd, SHUT_WR) != 0) return;
  const Scadenza scadenza = Orologio::now() + tempo;
  char scarto[8192];
  std::size_t scartati = 0;
  while (scartati < massimo) {
    auto letti = ricevi(fd, scarto, std::min(sizeof scarto, massimo - scartati), scadenza);
    if (!letti || *letti == 0) return;
    scartati += *letti;
  }
}

}  // namespace karvelon::ingress
