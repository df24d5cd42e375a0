#include "flussi_standard.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace karvelon::bridge {
namespace {

// Waits without a time limit until `fd` has `evento`, or reports that it has
// a condition (an error, a closed peer) that the next call will report.
std::expected<void, int> attendi(int fd, short evento) {
  for (;;) {
    pollfd p{fd, evento, 0};
    if (::poll(&p, 1, -1) > 0) return {};
    if (errno != EINTR) return std::unexpected(errno);
  }
}

bool bloccherebbe(int codice) { return codice == EAGAIN || codice == EWOULDBLOCK; }

}  // namespace

std::expected<std::size_t, int> leggi_in_attesa(int fd, char* destinazione, std::size_t n) {
  for (;;) {
    const ssize_t letti = ::read(fd, destinazione, n);
    if (letti >= 0) return static_cast<std::size_t>(letti);
    const int codice = errno;
    if (codice == EINTR) continue;
    if (!bloccherebbe(codice)) return std::unexpected(codice);
    if (auto pronto = attendi(fd, POLLIN); !pronto) return std::unexpected(pronto.error());
  }
}

bool leggibile_subito(int fd) {
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    const int pronti = ::poll(&p, 1, 0);
    if (pronti >= 0) return pronti > 0;
    if (errno != EINTR) return true;  // the read will tell what is wrong
  }
}

std::expected<void, int> scrivi_in_attesa(int fd, std::string_view dati) {
  while (!dati.empty()) {
    const ssize_t scritti = ::write(fd, dati.data(), dati.size());
    if (scritti == 0) return std::unexpected(EIO);  // no progress: give up
    if (scritti > 0) {
      dati.remove_prefix(static_cast<std::size_t>(scritti));
      continue;
    }
    const int codice = errno;
    if (codice == EINTR) continue;
    if (!bloccherebbe(codice)) return std::unexpected(codice);
    if (auto pronto = attendi(fd, POLLOUT); !pronto) return std::unexpected(pronto.error());
  }
  return {};
}

void ingrandisci_se_tubo(int fd, std::size_t byte) {
#if defined(F_SETPIPE_SZ)
  struct stat info{};
  if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
  (void)::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(byte));
#else
  (void)fd;
  (void)byte;
#endif
}

}  // namespace karvelon::bridge
