// A downstream HTTP service for the forwarding tests: on a loopback port it
// accepts one connection, records the request (head and announced body),
// sends a canned reply and closes, or holds the connection open.
#pragma once

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "karvelon/io/descriptor.hpp"
#include "prese_di_prova.hpp"

namespace karvelon::ingress::prova {

class ServerAValle {
 public:
  enum class Modo {
    RispondiEChiudi,  // the canned reply, then close
    RispondiETieni,   // the canned reply, then keep the connection until the client closes
    Taci              // read the request, answer nothing, keep it until the client closes
  };

  explicit ServerAValle(std::string risposta, Modo modo = Modo::RispondiEChiudi)
      : risposta_(std::move(risposta)), modo_(modo), ascolto_(ascolta_locale(porta_)) {
    filo_ = std::thread([this] { servi_una(); });
  }
  ~ServerAValle() { attendi(); }

  std::uint16_t porta() const { return porta_; }

  // What the one connection sent; waits until the exchange is over.
  const std::string& ricevuto() {
    attendi();
    return ricevuto_;
  }
  bool connesso() {
    attendi();
    return connesso_;
  }

  // Waits for the exchange; stops waiting for a connection that has not come
  // (none accepted and none pending).
  void attendi() {
    if (!filo_.joinable()) return;
    pollfd p{ascolto_.get(), POLLIN, 0};
    if (!accettata_.load() && ::poll(&p, 1, 0) == 0) ::shutdown(ascolto_.get(), SHUT_RDWR);
    filo_.join();
  }

 private:
  void servi_una() {
    io::Descriptor c(::accept4(ascolto_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!c.valid()) return;
    accettata_ = true;
    connesso_ = true;
    con_tempo_massimo(c.get(), 30);
    // Read the head, then as many body bytes as it announces.
    char buffer[65536];
    std::size_t attesi = std::string::npos;
    while (attesi == std::string::npos || ricevuto_.size() < attesi) {
      ssize_t n = ::recv(c.get(), buffer, sizeof buffer, 0);
      if (n <= 0) break;
      ricevuto_.append(buffer, static_cast<std::size_t>(n));
      const auto fine = ricevuto_.find("\r\n\r\n");
      if (attesi == std::string::npos && fine != std::string::npos) {
        const auto cl = ricevuto_.find("Content-Length: ");
        std::size_t lunghezza = 0;
        if (cl != std::string::npos && cl < fine) lunghezza = std::stoul(ricevuto_.substr(cl + 16));
        attesi = fine + 4 + lunghezza;
      }
    }
    if (modo_ != Modo::Taci) invia(c.get(), risposta_);
    if (modo_ != Modo::RispondiEChiudi) leggi_fino_alla_chiusura(c.get());
  }

  std::string risposta_;
  Modo modo_;
  std::uint16_t porta_ = 0;
  io::Descriptor ascolto_;
  std::atomic<bool> accettata_{false};
  bool connesso_ = false;
  std::string ricevuto_;
  std::thread filo_;
};

}  // namespace karvelon::ingress::prova
