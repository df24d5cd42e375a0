// Socket helpers for the tests: loopback connections, whole writes, reading
// to the close, and HTTP answers split into status line, headers and body.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/io/descriptor.hpp"


namespace karvelon::ingress::prova {

// A test never waits for ever: reads and writes give up after this long.
inline void con_tempo_massimo(int fd, int secondi = 60) {
  timeval t{secondi, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t);
}

inline sockaddr_in indirizzo_locale(std::uint16_t porta) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(porta);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A socket listening on 127.0.0.1 at a port the system chose.
inline io::Descriptor ascolta_locale(std::uint16_t& porta) {
  io::Descriptor s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = indirizzo_locale(0);
  if (::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s.get(), 16) != 0) {
    throw std::runtime_error("cannot listen on loopback");
  }
  socklen_t n = sizeof a;
  ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&a), &n);
  porta = ntohs(a.sin_port);
  return s;
}

// A port that was free a moment ago (another process may take it meanwhile).
inline std::uint16_t porta_libera() {
  std::uint16_t porta = 0;
  ascolta_locale(porta);
  return porta;
}

inline io::Descriptor connetti_locale(std::uint16_t porta) {
  io::Descriptor s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a = indirizzo_locale(porta);
  if (::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    throw std::runtime_error("cannot connect to loopback port " + std::to_string(porta));
  }
  con_tempo_massimo(s.get());
  return s;
}

// Writes all of `dati`; false when the peer refused more (reset, closed).
inline bool invia(int fd, std::string_view dati) {
  while (!dati.empty()) {
    ssize_t n = ::send(fd, dati.data(), dati.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    dati.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

struct Lettura {
  std::string dati;
  bool chiusa = false;  // the peer closed (end of stream) after those bytes
  int errore = 0;       // errno when reading stopped on an error
};

inline Lettura leggi_fino_alla_chiusura(int fd) {
  Lettura l;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      l.dati.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      l.chiusa = true;
      return l;
    } else if (errno != EINTR) {
      l.errore = errno;
      return l;
    }
  }
}

struct RispostaHttp {
  std::string riga_di_stato;
  std::vector<std::string> intestazioni;
  std::string corpo;
  bool completa = false;  // head ended by a blank line
};

inline RispostaHttp analizza_risposta(std::string_view testo) {
  RispostaHttp r;
  const auto fine_testata = testo.find("\r\n\r\n");
  if (fine_testata == std::string_view::npos) {
    r.riga_di_stato = std::string(testo);
    return r;
  }
  r.completa = true;
  std::string_view testata = testo.substr(0, fine_testata + 2);
  r.corpo = std::string(testo.substr(fine_testata + 4));
  bool prima = true;
  while (!testata.empty()) {
    const auto fine = testata.find("\r\n");
    std::string riga(testata.substr(0, fine));
    testata.remove_prefix(fine + 2);
    if (prima) {
      r.riga_di_stato = std::move(riga);
      prima = false;
    } else {
      r.intestazioni.push_back(std::move(riga));
    }
  }
  return r;
}

// The three header lines every answer carries, in their order.
inline std::vector<std::string> intestazioni_attese(std::size_t lunghezza_corpo) {
  return {"Content-Type: application/json", "Content-Length: " + std::to_string(lunghezza_corpo),
          "Connection: close"};
}

}  // namespace karvelon::ingress::prova
