// UTF-8 helpers that need no Unicode tables.
#pragma once

#include <cstddef>
#include <string_view>

namespace karvelon::text {

// Whether `bytes` is well-formed UTF-8 (no overlongs, no surrogates, nothing
// above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// Incremental form of the same test, for input that arrives in pieces.
class Utf8Validator {
 public:
  // Feeds more bytes; returns false once the stream so far cannot be UTF-8.
  bool feed(std::string_view bytes);
  // True when everything fed is valid and no character is left unfinished.
  bool complete() const { return ok_ && needed_ == 0; }
  bool ok() const { return ok_; }

 private:
  bool ok_ = true;
  int needed_ = 0;          // continuation bytes still expected
  unsigned char lower_ = 0x80, upper_ = 0xBF;  // range of the next continuation byte
};

// Decodes the character that starts at `pos` in valid UTF-8 text and stores
// its length in `length`.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length);

}  // namespace karvelon::text
