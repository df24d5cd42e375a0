// Trimming white space (the Unicode White_Space characters) from UTF-8 text.
#pragma once

#include <string_view>

namespace karvelon::ingress {

// Header lines are checked for UTF-8 before they are trimmed; bytes that are
// not UTF-8 are never taken for white space.
std::string_view senza_spazi_finali(std::string_view testo);
std::string_view senza_spazi(std::string_view testo);

}  // namespace karvelon::ingress
