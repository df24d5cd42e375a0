#include "output_sink.hpp"

#include <unistd.h>

#include <cerrno>

namespace karvelon::scan {

bool OutputSink::write_through(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool OutputSink::write(std::string_view bytes) {
  if (error_ != 0) return false;
  if (buffer_.size() + bytes.size() <= capacity_) {
    buffer_ += bytes;
    return true;
  }
  if (!flush()) return false;
  if (bytes.size() >= capacity_) return write_through(bytes);
  buffer_ += bytes;
  return true;
}

bool OutputSink::flush() {
  if (error_ != 0) return false;
  const bool ok = write_through(buffer_);
  buffer_.clear();
  return ok;
}

}  // namespace karvelon::scan
