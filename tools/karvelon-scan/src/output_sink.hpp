// Buffered writing to a file descriptor that remembers the first failure.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace karvelon::scan {

class OutputSink {
 public:
  explicit OutputSink(int fd, std::size_t capacity = 1 << 16) : fd_(fd), capacity_(capacity) {}
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // Both return false once a write has failed; nothing is written after that.
  bool write(std::string_view bytes);
  bool flush();

  // The errno of the failed write, 0 while none failed.
  int error() const { return error_; }

 private:
  bool write_through(std::string_view bytes);

  int fd_;
  std::size_t capacity_;
  std::string buffer_;
  int error_ = 0;
};

}  // namespace karvelon::scan
