// Owner of one file descriptor (a socket): closed when the owner goes away.
#pragma once

#include <utility>

namespace karvelon::ingress {

class Descrittore {
 public:
  Descrittore() = default;
  explicit Descrittore(int fd) noexcept : fd_(fd) {}
  ~Descrittore() { chiudi(); }

  Descrittore(Descrittore&& altro) noexcept : fd_(std::exchange(altro.fd_, -1)) {}
  Descrittore& operator=(Descrittore&& altro) noexcept {
    if (this != &altro) {
      chiudi();
      fd_ = std::exchange(altro.fd_, -1);
    }
    return *this;
  }
  Descrittore(const Descrittore&) = delete;
  Descrittore& operator=(const Descrittore&) = delete;

  int get() const noexcept { return fd_; }
  bool valido() const noexcept { return fd_ >= 0; }
  void chiudi() noexcept;

 private:
  int fd_ = -1;
};

}  // namespace karvelon::ingress
