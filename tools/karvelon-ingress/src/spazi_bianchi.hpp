// Trimming white space (the Unicode White_Space characters) from UTF-8 text.
#pragma once

#include <string_view>

namespace karvelon::ingress {

// `testo` must be valid UTF-8.
std::string_view senza_spazi_finali(std::string_view testo);
std::string_view senza_spazi(std::string_view testo);

}  // namespace karvelon::ingress
