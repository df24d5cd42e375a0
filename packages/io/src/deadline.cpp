/*
 * Every call loops until it succeeds, fails or runs out of time: receive and send_all first try
 * the socket without blocking, and only on EAGAIN or EWOULDBLOCK call wait_for, which polls for
 * the time left to the shared deadline. A deadline already passed makes wait_for fail with
 * TimedOut before any poll. shut_and_drain builds its own deadline from `time` and reuses receive
 * for every discarding read.
 */
#include "karvelon/io/deadline.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace karvelon::io {

std::expected<void, Failure> wait_for(int fd, short events, Deadline deadline) {
  for (;;) {
    // Rounding up keeps a remainder below a millisecond from counting as 0, so the call does not
    // time out before the deadline has really passed.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::unexpected(Failure{Failure::Kind::TimedOut, 0});
    pollfd p{fd, events, 0};
    // Long waits are cut to 60 seconds per poll. The loop then measures `left` again.
    const int wait = left.count() > 60000 ? 60000 : static_cast<int>(left.count());
    const int n = ::poll(&p, 1, wait);
    if (n > 0) return {};  // ready, or an error condition the next call reports
    // A poll that timed out (n == 0) or was interrupted goes round the loop, where `left` is
    // recomputed and at or past the deadline gives TimedOut.
    if (n < 0 && errno != EINTR) return std::unexpected(Failure{Failure::Kind::System, errno});
  }
}

std::expected<std::size_t, Failure> receive(int fd, char* destination, std::size_t n, Deadline deadline) {
  for (;;) {
    // A return of 0 is the peer's end of stream and goes back to the caller as a count of 0.
    const ssize_t got = ::recv(fd, destination, n, MSG_DONTWAIT);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(Failure{Failure::Kind::System, errno});
    if (auto ready = wait_for(fd, POLLIN, deadline); !ready) return std::unexpected(ready.error());
  }
}

std::expected<void, Failure> send_all(int fd, std::string_view bytes, Deadline deadline) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    // A send that returns 0 sets no errno, so it gets its own kind rather than a System code.
    if (sent == 0) return std::unexpected(Failure{Failure::Kind::NothingSent, 0});
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(Failure{Failure::Kind::System, errno});
    if (auto ready = wait_for(fd, POLLOUT, deadline); !ready) return std::unexpected(ready.error());
  }
  return {};
}

void shut_and_drain(int fd, std::chrono::milliseconds time, std::size_t most) {
  // If shutting down fails there is nothing to drain for, so no read is tried.
  if (::shutdown(fd, SHUT_WR) != 0) return;
  const Deadline deadline = Clock::now() + time;
  char discard[8192];
  std::size_t discarded = 0;
  while (discarded < most) {
    // The limit is min(8192, most - discarded). With most = 10000, the second read asks for 1808
    // bytes, so the total never passes `most`.
    auto got = receive(fd, discard, std::min(sizeof discard, most - discarded), deadline);
    if (!got || *got == 0) return;
    discarded += *got;
  }
}

}  // namespace karvelon::io
