// Socket reads and writes that give up at a deadline: each waits with poll()
// for at most the time left, so no peer can hold a thread longer.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace karvelon::ingress {

using Orologio = std::chrono::steady_clock;
using Scadenza = Orologio::time_point;

struct Guasto {
  enum class Tipo {
    Sistema,       // errno in `codice`
    Scaduto,       // the deadline passed
    NienteScritto  // a write accepted no bytes
  };
  Tipo tipo = Tipo::Sistema;
  int codice = 0;
};

// The system's text for an errno value.
std::string testo_errore(int codice);

// Waits until `fd` has one of `eventi` (POLLIN, POLLOUT) or the deadline
// passes (Guasto::Scaduto).
std::expected<void, Guasto> attendi(int fd, short eventi, Scadenza scadenza);

// One read of at most `n` bytes; 0 at the end of the stream.
std::expected<std::size_t, Guasto> ricevi(int fd, char* destinazione, std::size_t n, Scadenza scadenza);

// Writes all of `dati`: partial writes continue, interrupted ones are retried.
std::expected<void, Guasto> invia_tutto(int fd, std::string_view dati, Scadenza scadenza);

// Shuts the sending side, then reads and discards what the peer still sends
// until it closes, `massimo` bytes have gone or `tempo` has passed. The
// caller closes the descriptor afterwards; a peer that sent no more than this
// gets the whole answer instead of a reset.
void scarica_dopo_risposta(int fd, std::chrono::milliseconds tempo, std::size_t massimo);

}  // namespace karvelon::ingress
