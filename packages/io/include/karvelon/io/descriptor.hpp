// Owner of one file descriptor: closed when the owner goes away.
#pragma once

#include <utility>

namespace karvelon::io {

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) noexcept : fd_(fd) {}
  ~Descriptor() { close(); }

  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  // Gives the descriptor up without closing it; the owner is empty after.
  int release() noexcept { return std::exchange(fd_, -1); }
  // Closes the descriptor now (whatever close(2) reports, it is gone).
  void close() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace karvelon::io
