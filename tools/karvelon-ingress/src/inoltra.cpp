#include "karvelon/io/deadline.hpp"
#include "karvelon/io/error_text.hpp"
#include "karvelon/io/descriptor.hpp"
#include "inoltra.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "karvelon/text/utf8.hpp"
#include "numero_decimale.hpp"
#include "risoluzione.hpp"

namespace karvelon::ingress {
namespace {

constexpr std::string_view SCHEMA = "http://";

// Connects to the first address that accepts, trying them in order, all by
// `scadenza`. Failure: the last address's error text.
std::expected<io::Descriptor, std::string> connetti(const Destinazione& d, io::Deadline scadenza) {
  auto lista = risolvi(d.host, d.porta, false);
  if (!lista) return std::unexpected(lista.error());
  std::string ultimo_errore(NESSUN_INDIRIZZO);
  for (const addrinfo* a = lista->get(); a != nullptr; a = a->ai_next) {
    // The socket is non-blocking so connect returns at once and the wait for it can be bounded by
    // scadenza.
    io::Descriptor presa(::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
    if (!presa.valid()) {
      ultimo_errore = io::error_text(errno);
      continue;
    }
    int codice = 0;
    if (::connect(presa.get(), a->ai_addr, a->ai_addrlen) != 0) {
      codice = errno;
      // An in-progress or interrupted connect finishes in the background; writability marks its
      // end, and SO_ERROR then gives its outcome (0 on success).
      if (codice == EINPROGRESS || codice == EINTR) {
        if (auto pronto = io::wait_for(presa.get(), POLLOUT, scadenza); !pronto) {
          // A timeout ends the whole attempt instead of trying the next address, since every
          // address shares the same deadline.
          if (pronto.error().kind == io::Failure::Kind::TimedOut) return std::unexpected(io::error_text(ETIMEDOUT));
          codice = pronto.error().code;
        } else {
          socklen_t dimensione = sizeof codice;
          if (::getsockopt(presa.get(), SOL_SOCKET, SO_ERROR, &codice, &dimensione) != 0) codice = errno;
        }
      }
    }
    if (codice == 0) return presa;
    ultimo_errore = io::error_text(codice);
  }
  return std::unexpected(ultimo_errore);
}

// Maps a helper failure to the text inoltra reports: fixed texts for a timeout or a write that
// took nothing, and the system's errno text otherwise.
std::string testo_guasto(const io::Failure& guasto) {
  switch (guasto.kind) {
    case io::Failure::Kind::TimedOut: return std::string(SCAMBIO_SCADUTO);
    case io::Failure::Kind::NothingSent: return std::string(SCRITTURA_INCOMPLETA);
    case io::Failure::Kind::System: break;
  }
  return io::error_text(guasto.code);
}

}  // namespace

std::expected<Destinazione, std::string> analizza_destinazione(std::string_view destinazione) {
  if (!destinazione.starts_with(SCHEMA)) return std::unexpected(std::string(SOLO_HTTP));
  const std::string_view resto = destinazione.substr(SCHEMA.size());
  const auto barra = resto.find('/');
  const std::string_view autorita = resto.substr(0, barra);
  Destinazione d;
  d.percorso = barra == std::string_view::npos ? "/" : std::string(resto.substr(barra));
  const auto due_punti = autorita.rfind(':');
  d.host = std::string(autorita.substr(0, due_punti));
  if (due_punti != std::string_view::npos) {
    const auto porta = decimale_senza_segno(autorita.substr(due_punti + 1), true);
    if (porta && *porta <= 65535) d.porta = static_cast<std::uint16_t>(*porta);
  }
  return d;
}

std::expected<void, std::string> inoltra(std::string_view destinazione, std::string_view corpo,
                                         const Limiti& limiti) {
  auto d = analizza_destinazione(destinazione);
  if (!d) return std::unexpected(d.error());

  auto presa = connetti(*d, io::Clock::now() + limiti.tempo_connessione_inoltro);
  if (!presa) return std::unexpected(presa.error());
  // The exchange deadline starts only once connected, separate from the connect deadline.
  const io::Deadline scadenza = io::Clock::now() + limiti.tempo_inoltro;

  std::string richiesta = "POST " + d->percorso + " HTTP/1.1\r\nHost: " + d->host +
                          "\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(corpo.size()) + "\r\nConnection: close\r\n\r\n";
  richiesta.append(corpo);
  if (auto scritto = io::send_all(presa->get(), richiesta, scadenza); !scritto) {
    return std::unexpected(testo_guasto(scritto.error()));
  }

  // The reply until the service closes, or until the bound on its size.
  std::string risposta;
  char pezzo[8192];
  bool troncata = false;
  for (;;) {
    if (risposta.size() >= limiti.max_risposta_inoltro) {
      troncata = true;
      break;
    }
    // Each read is capped by what the bound still allows, so risposta never grows past
    // max_risposta_inoltro.
    auto letti = io::receive(presa->get(), pezzo, std::min(sizeof pezzo, limiti.max_risposta_inoltro - risposta.size()),
                        scadenza);
    if (!letti) return std::unexpected(testo_guasto(letti.error()));
    if (*letti == 0) break;
    risposta.append(pezzo, *letti);
  }
  presa->close();

  // A reply cut at the bound may end inside a character.
  text::Utf8Validator validatore;
  validatore.feed(risposta);
  // A complete reply must end on a character boundary; a truncated one need only be valid so far.
  if (troncata ? !validatore.ok() : !validatore.complete()) return std::unexpected(std::string(NON_UTF8));

  if (risposta.size() >= 10 && (risposta.starts_with("HTTP/1.1 2") || risposta.starts_with("HTTP/1.0 2"))) {
    return {};
  }
  if (risposta.empty()) return std::unexpected(std::string(RISPOSTA_ILLEGGIBILE));
  std::string_view prima = risposta;
  // The error is the first line without its line ending, e.g. "HTTP/1.1 503 Service Unavailable".
  prima = prima.substr(0, prima.find('\n'));
  if (prima.ends_with('\r')) prima.remove_suffix(1);
  return std::unexpected(std::string(prima));
}

}  // namespace karvelon::ingress
