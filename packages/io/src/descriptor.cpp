#include "karvelon/io/descriptor.hpp"

#include <unistd.h>

namespace karvelon::io {

void Descriptor::close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);  // the descriptor is gone whatever close reports
    fd_ = -1;
  }
}

}  // namespace karvelon::io
