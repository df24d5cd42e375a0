// The system's message for an errno value.
#pragma once

#include <string>

namespace karvelon::io {

std::string error_text(int code);

}  // namespace karvelon::io
