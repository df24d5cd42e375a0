// UTF-8 helpers that need no Unicode tables.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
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

// Bytes known to be well-formed UTF-8. Only `check` (or a substring of a
// checked text cut on character boundaries) makes one, so code that receives
// a ValidUtf8 may skip every further validity test.
class ValidUtf8 {
 public:
  ValidUtf8() = default;
  static std::optional<ValidUtf8> check(std::string_view bytes) {
    if (!is_valid_utf8(bytes)) return std::nullopt;
    return ValidUtf8(bytes);
  }
  // Bytes [from, to) of this text; both offsets must be character
  // boundaries (the caller's promise, as with any offset into a ValidUtf8).
  ValidUtf8 substr(std::size_t from, std::size_t to) const {
    return ValidUtf8(bytes_.substr(from, to - from));
  }
  std::string_view bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  explicit ValidUtf8(std::string_view bytes) : bytes_(bytes) {}
  std::string_view bytes_;
};

// Appends the UTF-8 bytes of the scalar value `c` to `out`.
void append_utf8(std::string& out, char32_t c);

// Decodes the character that starts at `pos` in valid UTF-8 text and stores
// its length in `length`.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length);

}  // namespace karvelon::text
