#include "karvelon/json/value.hpp"

#include <limits>

namespace karvelon::json {

std::optional<std::uint64_t> Value::as_unsigned() const {
  if (kind != Kind::Integer || text.empty()) return std::nullopt;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t result = 0;
  for (const char c : text) {
    // A sign, "-0" included, ends the reading here: only non-negative
    // integers have an unsigned value.
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (result > (max - digit) / 10) return std::nullopt;
    result = result * 10 + digit;
  }
  return result;
}

}  // namespace karvelon::json
