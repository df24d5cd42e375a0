#include "karvelon/io/error_text.hpp"

#include <cstring>

namespace karvelon::io {

std::string error_text(int code) {
  char buffer[256];
  // The GNU strerror_r returns the text, in `buffer` or a static string.
  return ::strerror_r(code, buffer, sizeof buffer);
}

}  // namespace karvelon::io
