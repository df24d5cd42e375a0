#include "karvelon/text/utf8.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvelon::text {

bool Utf8Validator::feed(std::string_view bytes) {
  if (!ok_) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    if (needed_ == 0) {
      // Fast path: a run of ASCII, sixteen or eight bytes at a time.
#if defined(__SSE2__)
      while (end - p >= 16 &&
             _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))) == 0)
        p += 16;
#endif
      while (end - p >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (word & 0x8080808080808080ULL) break;
        p += 8;
      }
      while (p < end && *p < 0x80) ++p;
      if (p == end) break;
      // Fast path: a whole character of two to four bytes in the buffer.
      if (end - p >= 4) {
        const unsigned char c0 = p[0], c1 = p[1], c2 = p[2], c3 = p[3];
        if (c0 >= 0xF0 && c0 <= 0xF4 && (c2 & 0xC0) == 0x80 && (c3 & 0xC0) == 0x80 &&
            c1 >= (c0 == 0xF0 ? 0x90 : 0x80) && c1 <= (c0 == 0xF4 ? 0x8F : 0xBF)) {
          p += 4;
          continue;
        }
      }
      if (end - p >= 3) {
        const unsigned char c0 = p[0], c1 = p[1], c2 = p[2];
        if (c0 >= 0xC2 && c0 <= 0xDF && (c1 & 0xC0) == 0x80) {
          p += 2;
          continue;
        }
        if (c0 >= 0xE0 && c0 <= 0xEF && (c2 & 0xC0) == 0x80 &&
            c1 >= (c0 == 0xE0 ? 0xA0 : 0x80) && c1 <= (c0 == 0xED ? 0x9F : 0xBF)) {
          p += 3;
          continue;
        }
      }
      const unsigned char c = *p++;
      lower_ = 0x80;
      upper_ = 0xBF;
      if (c >= 0xC2 && c <= 0xDF) {
        needed_ = 1;
      } else if (c >= 0xE0 && c <= 0xEF) {
        needed_ = 2;
        if (c == 0xE0) lower_ = 0xA0;
        if (c == 0xED) upper_ = 0x9F;  // no surrogates
      } else if (c >= 0xF0 && c <= 0xF4) {
        needed_ = 3;
        if (c == 0xF0) lower_ = 0x90;
        if (c == 0xF4) upper_ = 0x8F;  // nothing above U+10FFFF
      } else {
        ok_ = false;
        return false;
      }
    } else {
      const unsigned char c = *p++;
      if (c < lower_ || c > upper_) {
        ok_ = false;
        return false;
      }
      lower_ = 0x80;
      upper_ = 0xBF;
      --needed_;
    }
  }
  return true;
}

bool is_valid_utf8(std::string_view bytes) {
  Utf8Validator v;
  return v.feed(bytes) && v.complete();
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t decode_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto c = static_cast<unsigned char>(text[pos]);
  if (c < 0x80) {
    length = 1;
    return c;
  }
  auto cont = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[pos + i]) & 0x3F);
  };
  if (c < 0xE0) {
    length = 2;
    return (static_cast<char32_t>(c & 0x1F) << 6) | cont(1);
  }
  if (c < 0xF0) {
    length = 3;
    return (static_cast<char32_t>(c & 0x0F) << 12) | (cont(1) << 6) | cont(2);
  }
  length = 4;
  return (static_cast<char32_t>(c & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
}

}  // namespace karvelon::text
