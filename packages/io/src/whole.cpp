/*
 * write_all and read_to_end loop over raw write(2) and read(2) calls. An EINTR failure repeats the
 * call, and a short count goes on from where it stopped. read_to_end writes straight into the
 * caller's string, growing it a block at a time.
 */
#include "karvelon/io/whole.hpp"

#include <unistd.h>

#include <cerrno>

namespace karvelon::io {

std::expected<void, int> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return std::unexpected(EIO);
    if (errno != EINTR) return std::unexpected(errno);
  }
  return {};
}

std::expected<void, int> read_to_end(int fd, std::string& out) {
  constexpr std::size_t BLOCK = 64 * 1024;
  std::size_t used = out.size();
  for (;;) {
    // Keeps at least BLOCK free bytes past `used`: with 5 bytes already in `out`, the first pass
    // resizes it to 5 + 65536.
    if (out.size() - used < BLOCK) out.resize(used + BLOCK);
    const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n > 0) {
      used += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // errno is saved before the resize, which may itself change errno.
    const int code = errno;
    // Cuts off the unfilled part of the last block, both at the end of the stream and on failure.
    out.resize(used);
    if (n == 0) return {};
    return std::unexpected(code);
  }
}

}  // namespace karvelon::io
