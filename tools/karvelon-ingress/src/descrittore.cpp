#include "descrittore.hpp"

#include <unistd.h>

namespace karvelon::ingress {

void Descrittore::chiudi() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);  // the descriptor is gone whatever close reports
    fd_ = -1;
  }
}

}  // namespace karvelon::ingress
