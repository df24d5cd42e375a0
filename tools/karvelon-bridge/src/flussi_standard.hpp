// Reads and writes on the standard streams in whatever mode the client left
// them: when a descriptor is non-blocking, a read or write that would block
// waits with poll() for the descriptor to be ready instead of failing.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

namespace karvelon::bridge {

// One read of at most `n` bytes into `destinazione`: the bytes read, 0 at the
// end of the stream, or errno. Interrupted reads are retried.
std::expected<std::size_t, int> leggi_in_attesa(int fd, char* destinazione, std::size_t n);

// Whether a read of `fd` would return at once: bytes are waiting, the stream
// has ended, or the next read reports an error. Does not wait.
bool leggibile_subito(int fd);

// Writes all of `dati`: partial writes continue, interrupted ones are
// retried. Failure: errno of the write that failed (EIO for a write that
// accepted no bytes).
std::expected<void, int> scrivi_in_attesa(int fd, std::string_view dati);

// When `fd` is a pipe, asks the kernel to let it hold up to `byte` bytes (a
// pipe holds 64 KiB by default, so a client streaming requests wakes the
// reader, and is woken, once every 64 KiB). Only a request: a refusal (the
// user's pipe quota, say) or another kind of descriptor leaves it as it is.
void ingrandisci_se_tubo(int fd, std::size_t byte);

}  // namespace karvelon::bridge
