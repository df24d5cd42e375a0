// Unicode character properties and lower-casing, from ICU's tables (ASCII is
// answered directly, with the same results; White_Space is written out).
#pragma once

#include <string>
#include <string_view>

namespace karvelon::text {

// The White_Space property: tab to carriage return, space, U+0085, no-break
// space, U+1680, U+2000–U+200A, line and paragraph separators, U+202F,
// U+205F and U+3000. Written out rather than asked of ICU (the tests compare
// the two on every code point), so it costs a few comparisons and nothing
// else.
constexpr bool is_white_space(char32_t c) {
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The Alphabetic property (letters, letter numbers, some marks).
bool is_alphabetic(char32_t c);

// The Uppercase property.
bool is_uppercase(char32_t c);

// General category Nd, Nl or No: any digit or other numeric character.
bool is_number(char32_t c);

// Alphabetic, or of general category Nd, Nl or No.
inline bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_number(c); }

// Full Unicode lower-casing of UTF-8 text with the root locale's rules (a
// character may map to several, and the byte length may change). Bytes that
// are not well-formed UTF-8 are copied unchanged.
std::string to_lower(std::string_view utf8);

}  // namespace karvelon::text
