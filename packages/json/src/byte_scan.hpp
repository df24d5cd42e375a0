// Bulk byte searches used by the reader and the writer on string contents,
// 16 bytes at a time where SSE2 is available.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvelon::json::detail {

// First byte in [p, end) that ends a plain run inside a JSON string being
// read: a quotation mark, a reverse solidus, a control byte (below 0x20) or a
// non-ASCII byte (0x80 and above, to be checked as UTF-8). `end` if none.
inline const char* find_string_stop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  // Signed comparison: bytes 0x80..0xFF are negative, so one test finds both
  // control bytes and non-ASCII bytes.
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
        _mm_cmplt_epi8(x, space));
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
  }
  return end;
}

// First byte in [p, end) that the writer must escape: a quotation mark, a
// reverse solidus or a control byte (below 0x20). `end` if none.
inline const char* find_escape_needed(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Unsigned x <= 0x1F exactly when min(x, 0x1F) == x.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(x, last_control), x);
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), control);
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) return p;
  }
  return end;
}

// Length of the well-formed multi-byte UTF-8 sequence that starts at `p`
// (its first byte is 0x80 or above), or 0 when there is none: stray
// continuation bytes, overlong forms, surrogates, values above U+10FFFF and
// sequences cut short by `end` are all refused.
inline std::size_t utf8_sequence_length(const char* p, const char* end) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const auto available = static_cast<std::size_t>(end - p);
  const unsigned char c = s[0];
  auto continuation = [](unsigned char b, unsigned char low, unsigned char high) {
    return b >= low && b <= high;
  };
  if (c < 0xC2) return 0;
  if (c < 0xE0) {
    return available >= 2 && continuation(s[1], 0x80, 0xBF) ? 2 : 0;
  }
  if (c < 0xF0) {
    const unsigned char low = c == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = c == 0xED ? 0x9F : 0xBF;
    return available >= 3 && continuation(s[1], low, high) && continuation(s[2], 0x80, 0xBF)
               ? 3
               : 0;
  }
  if (c < 0xF5) {
    const unsigned char low = c == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = c == 0xF4 ? 0x8F : 0xBF;
    return available >= 4 && continuation(s[1], low, high) &&
                   continuation(s[2], 0x80, 0xBF) && continuation(s[3], 0x80, 0xBF)
               ? 4
               : 0;
  }
  return 0;
}

}  // namespace karvelon::json::detail
