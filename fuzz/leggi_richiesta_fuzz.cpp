// libFuzzer target for the ingress's request reader, fed from memory: the
// input is the whole byte stream of one connection (a memory file stands in
// for the socket). A body is only ever returned non-empty, UTF-8, within the
// size limit and as bytes that came after the head; a refusal always carries
// a message.
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "karvelon/ingress/limiti.hpp"
#include "karvelon/ingress/richiesta.hpp"
#include "karvelon/text/utf8.hpp"

namespace {

using karvelon::fuzz::check;

// The memory file's descriptor, closed at the end of the input.
struct MemoryFile {
  int fd = ::memfd_create("richiesta", MFD_CLOEXEC);
  ~MemoryFile() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MemoryFile memoria;
  check(memoria.fd >= 0, "memfd_create");
  for (std::size_t scritti = 0; scritti < size;) {
    const ssize_t n = ::write(memoria.fd, data + scritti, size - scritti);
    check(n > 0, "write to the memory file");
    scritti += static_cast<std::size_t>(n);
  }
  check(::lseek(memoria.fd, 0, SEEK_SET) == 0, "rewind the memory file");

  karvelon::ingress::Limiti limiti;
  limiti.tempo_testata = std::chrono::seconds(5);
  limiti.tempo_richiesta = std::chrono::seconds(5);
  const auto esito = karvelon::ingress::leggi_richiesta(memoria.fd, limiti);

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
