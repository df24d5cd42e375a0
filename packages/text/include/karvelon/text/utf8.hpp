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

// The ways is_valid_utf8 can check a whole buffer: byte by byte, sixteen
// bytes a step (SSSE3), thirty-two (AVX2) or sixty-four (AVX-512BW); it
// takes the widest the
// processor has. For the tests that hold each to the byte-by-byte check:
// whether this processor has a way, and the check made that way (byte by
// byte when it has not).
enum class Utf8Steps { ByteByByte, Sixteen, ThirtyTwo, SixtyFour };
bool utf8_steps_available(Utf8Steps steps);
bool is_valid_utf8_in(Utf8Steps steps, std::string_view bytes);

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

// Bytes known to be well-formed UTF-8. Only `check`, a substring of a
// checked text cut on character boundaries, or `joined` make one, so code
// that receives a ValidUtf8 may skip every further validity test.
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
  // `bytes` as a checked text, when the caller made it only of pieces of
  // this text cut on character boundaries and of ASCII bytes (a JSON string
  // of this text with its two-character escapes decoded, say): such a
  // joining is UTF-8 again. The caller's promise, as with substr.
  ValidUtf8 joined(std::string_view bytes) const { return ValidUtf8(bytes); }
  std::string_view bytes() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  explicit ValidUtf8(std::string_view bytes) : bytes_(bytes) {}
  std::string_view bytes_;
};

// Writes the UTF-8 bytes of the scalar value `c` (a code point that is not a
// surrogate) to `out`, which has room for four, and returns how many: 1 to 4.
constexpr std::size_t encode_utf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// Appends the UTF-8 bytes of the scalar value `c` to `out`.
void append_utf8(std::string& out, char32_t c);

// Length of the character whose first byte is `lead`, in text already known
// to be UTF-8 (1 for an ASCII byte; a continuation byte is not a first byte).
constexpr std::size_t sequence_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Length of the well-formed UTF-8 sequence that starts `bytes` (1 for an
// ASCII byte), or 0 when there is none: nothing at all, a stray continuation
// byte, an overlong form, a surrogate, a value above U+10FFFF or a sequence
// cut short by the end of `bytes`.
constexpr std::size_t well_formed_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const auto within = [](unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
  };
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  if (c < 0xC2) return 0;
  if (c < 0xE0) return bytes.size() >= 2 && within(byte(1), 0x80, 0xBF) ? 2 : 0;
  if (c < 0xF0) {
    const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = c == 0xED ? 0x9F : 0xBF;
    return bytes.size() >= 3 && within(byte(1), low, high) && within(byte(2), 0x80, 0xBF) ? 3 : 0;
  }
  if (c < 0xF5) {
    const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
    return bytes.size() >= 4 && within(byte(1), low, high) && within(byte(2), 0x80, 0xBF) &&
                   within(byte(3), 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

// Decodes the character that starts at `pos` in valid UTF-8 text and stores
// its length in `length`.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length);

// Decodes the character that starts at `pos` (< bytes.size()) in bytes that
// need not be UTF-8: a byte that does not start a well-formed sequence reads
// as U+FFFD, one byte long, so a reader that steps by `length` never runs
// past the end and sees every byte.
char32_t decode_or_replacement(std::string_view bytes, std::size_t pos, std::size_t& length);

// The start of the character that ends just before `pos` (0 < pos <=
// text.size()): `pos` - 1 stepped back over continuation bytes, at most three
// of them, so in bytes that are not UTF-8 the answer is still at most four
// bytes back.
constexpr std::size_t previous_character_start(std::string_view text, std::size_t pos) {
  std::size_t start = pos - 1;
  while (start > 0 && pos - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return start;
}

}  // namespace karvelon::text
