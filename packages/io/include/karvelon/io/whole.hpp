// Whole transfers on blocking descriptors: interrupted calls are retried and
// partial ones continued. A failure carries the errno value.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace karvelon::io {

// Writes all of `bytes` to `fd` with write(2). A write that accepts no bytes
// fails with EIO.
std::expected<void, int> write_all(int fd, std::string_view bytes);

// Reads `fd` with read(2) until the end of the stream and appends what it
// read to `out` (which keeps what was read before a failure).
std::expected<void, int> read_to_end(int fd, std::string& out);

}  // namespace karvelon::io
