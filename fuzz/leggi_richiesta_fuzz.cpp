// libFuzzer target for the ingress's request reader, fed from memory: the
// input is the whole byte stream of one connection, written (from a second
// thread when the socket does not take it at once) into one end of a local
// socket pair whose other end is read. A body is only ever returned
// non-empty, UTF-8, within the size limit and as bytes that came after the
// head; a refusal always carries a message.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "check.hpp"
#include "limiti.hpp"
#include "richiesta.hpp"
#include "karvelon/text/utf8.hpp"

namespace {

using karvelon::fuzz::check;

// The two ends of a connected local stream socket pair, closed at the end.
struct SocketPair {
  int fd[2] = {-1, -1};
  SocketPair() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fd) != 0) fd[0] = fd[1] = -1;
  }
  ~SocketPair() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const SocketPair coppia;
  check(coppia.fd[0] >= 0, "socketpair");
  // The client writes the whole stream, then ends it: at once when the
  // socket takes it all (the usual case), otherwise from a second thread.
  // The reader may stop early, which ends the client's writes with an error.
  std::size_t scritti = 0;
  const auto scrivi = [&](int flags) {
    while (scritti < size) {
      const ssize_t n = ::send(coppia.fd[1], data + scritti, size - scritti, MSG_NOSIGNAL | flags);
      if (n <= 0) return;
      scritti += static_cast<std::size_t>(n);
    }
  };
  scrivi(MSG_DONTWAIT);
  std::thread cliente;
  if (scritti < size) {
    cliente = std::thread([&] {
      scrivi(0);
      ::shutdown(coppia.fd[1], SHUT_WR);
    });
  } else {
    ::shutdown(coppia.fd[1], SHUT_WR);
  }

  karvelon::ingress::Limiti limiti;
  limiti.tempo_testata = std::chrono::seconds(5);
  limiti.tempo_richiesta = std::chrono::seconds(5);
  const auto esito = karvelon::ingress::leggi_richiesta(coppia.fd[0], limiti);
  ::shutdown(coppia.fd[0], SHUT_RDWR);
  if (cliente.joinable()) cliente.join();

  const std::string_view flusso(reinterpret_cast<const char*>(data), size);
  if (esito) {
    check(!esito->empty() && esito->size() <= karvelon::ingress::LIMITE_CORPO, "body size");
    check(karvelon::text::is_valid_utf8(*esito), "body is UTF-8");
    check(flusso.starts_with("POST"), "only POST requests have a body");
    const std::size_t fine_prima_riga = flusso.find('\n');
    check(fine_prima_riga != std::string_view::npos, "a body follows a head line");
    check(flusso.find(*esito, fine_prima_riga + 1) != std::string_view::npos,
          "body bytes come from the stream after the request line");
  } else {
    check(!esito.error().empty(), "a refusal carries a message");
  }
  return 0;
}
