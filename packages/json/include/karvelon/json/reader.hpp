// The strict JSON reader (RFC 8259), shared by the bridge, the mapping reader
// and the ingress.
//
//  - The whole input is one value, with only JSON whitespace (space, tab, line
//    feed, carriage return) before and after it. A byte-order mark is not
//    whitespace.
//  - No comments, trailing commas, single quotes, unquoted keys, leading zeros,
//    NaN or Infinity.
//  - Strings: raw characters below U+0020 are refused; escapes are decoded; an
//    escape that does not give a Unicode scalar value (a lone surrogate) is
//    refused; the input must be valid UTF-8.
//  - Arrays and objects nested 128 or more levels deep (the outermost value
//    counting as level 1) are refused.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "karvelon/json/value.hpp"

namespace karvelon::json {

inline constexpr std::size_t MAX_DEPTH = 127;  // deepest nesting accepted

struct ReadError {
  std::size_t offset = 0;  // byte where reading failed
  std::string reason;      // for developers only; never shown to a client
};

std::expected<Value, ReadError> parse(std::string_view text);

}  // namespace karvelon::json
