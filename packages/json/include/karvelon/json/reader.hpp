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
//
// `parse` builds the whole tree. `parse_shallow` reads the same input with the
// same rules but stores only what the caller lists of the top-level value, so
// a line of millions of tiny values costs no more memory than the parts kept.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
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

// What a shallow reading keeps of the top-level value. Everything else is
// still read and checked with every rule above, but not stored.
struct Keep {
  // Top-level object: the members whose decoded name is one of these, one
  // member per name, in the order of first occurrence, holding the value of
  // the last occurrence (`Shallow::repeated` tells when a name came again).
  // The names must outlive the reading.
  std::span<const std::string_view> members;
  // Top-level array: its first `elements` elements.
  std::size_t elements = 0;
};

struct Shallow {
  // The top-level value. A kept member or element that is an array or an
  // object holds its kind only (no elements, no members); kept strings and
  // numbers are stored as `parse` stores them. A top-level scalar is kept.
  Value value;
  // Top-level array: how many elements it has, kept or not. Otherwise 0.
  std::size_t elements = 0;
  // Top-level object: whether a kept name occurred more than once.
  bool repeated = false;
};

// Accepts and refuses exactly the inputs `parse` accepts and refuses, failing
// at the same byte for the same reason. Memory: the kept strings and one
// `Value` per kept member or element; nothing for what is dropped.
std::expected<Shallow, ReadError> parse_shallow(std::string_view text, const Keep& keep);

}  // namespace karvelon::json
