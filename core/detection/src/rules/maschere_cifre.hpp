// Bit masks of 64 bytes of text at a time: which bytes are ASCII digits and
// which lie outside ASCII. The digit rules use them to pass over text without
// digits quickly.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvelon::detection {

struct MaschereCifre {
  std::uint64_t cifre = 0;  // bit k: byte pos + k is '0'…'9'
  std::uint64_t alti = 0;   // bit k: byte pos + k is 0x80 or above
};

// The masks of bytes [pos, pos + 64) of `t`; bytes past its end are neither.
inline MaschereCifre maschere_cifre(std::string_view t, std::size_t pos) {
  alignas(16) unsigned char blocco[64];
  const unsigned char* p;
  if (pos + 64 <= t.size()) {
    p = reinterpret_cast<const unsigned char*>(t.data()) + pos;
  } else {
    std::memset(blocco, 0, sizeof blocco);
    if (pos < t.size()) std::memcpy(blocco, t.data() + pos, t.size() - pos);
    p = blocco;
  }
  MaschereCifre m;
#if defined(__SSE2__)
  const __m128i sotto = _mm_set1_epi8('0' - 1);
  const __m128i sopra = _mm_set1_epi8('9' + 1);
  for (int k = 0; k < 4; ++k) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    // Signed comparisons: bytes from 0x80 up are negative, so never digits.
    const __m128i cifra = _mm_and_si128(_mm_cmpgt_epi8(x, sotto), _mm_cmpgt_epi8(sopra, x));
    m.cifre |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(cifra)))
               << (16 * k);
    m.alti |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(x)))
              << (16 * k);
  }
#else
  for (int k = 0; k < 64; ++k) {
    m.cifre |= static_cast<std::uint64_t>(p[k] >= '0' && p[k] <= '9') << k;
    m.alti |= static_cast<std::uint64_t>(p[k] >= 0x80) << k;
  }
#endif
  return m;
}

}  // namespace karvelon::detection
