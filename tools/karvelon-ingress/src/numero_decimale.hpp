// Unsigned decimal numbers as header values, ports and settings write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace karvelon::ingress {

// Digits only (after one optional "+" when `piu_ammesso`), at least one, and
// a value that fits in 64 bits; nothing otherwise.
std::optional<std::uint64_t> decimale_senza_segno(std::string_view testo, bool piu_ammesso);

}  // namespace karvelon::ingress
