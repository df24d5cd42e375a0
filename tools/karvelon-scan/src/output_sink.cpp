/*
 * Gathers writes in a string of up to capacity_ bytes and hands them to io::write_all in larger
 * pieces. The first failure's error sticks in error_ and makes every later call return false
 * without writing.
 */
#include "output_sink.hpp"

#include "karvelon/io/whole.hpp"

namespace karvelon::scan {

bool OutputSink::write_through(std::string_view bytes) {
  if (const auto written = io::write_all(fd_, bytes); !written) {
    error_ = written.error();
    return false;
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
  // A piece at least as large as the buffer goes straight out after the flush instead of being
  // buffered.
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
