// The search for the end of a plain run inside a JSON string, 16 bytes at a
// time where SSE2 is available: the reader's, and that of any other reader of
// JSON text written by this package.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvelon::json {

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

}  // namespace karvelon::json
