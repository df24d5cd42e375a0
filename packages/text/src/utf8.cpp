#include "karvelon/text/utf8.hpp"

#include <cstdint>
#include <cstring>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#include <tmmintrin.h>
#endif

namespace karvelon::text {

bool Utf8Validator::feed(std::string_view bytes) {
  if (!ok_) return false;
  // With no character open, everything before the last character that
  // starts in the piece is checked whole (blocks of 16 bytes); that last
  // character is left to the byte-by-byte walk below, as it may go on in
  // the next piece. A prefix that ends inside a character is refused by the
  // whole check, rightly: the byte after it starts a character.
  if (needed_ == 0 && bytes.size() >= 64) {
    std::size_t last = bytes.size() - 1;
    while (last > bytes.size() - 4 && (static_cast<unsigned char>(bytes[last]) & 0xC0) == 0x80) --last;
    if ((static_cast<unsigned char>(bytes[last]) & 0xC0) != 0x80) {
      if (!is_valid_utf8(bytes.substr(0, last))) {
        ok_ = false;
        return false;
      }
      bytes.remove_prefix(last);
    }
  }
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

namespace {

bool is_valid_utf8_one_by_one(std::string_view bytes) {
  Utf8Validator v;
  return v.feed(bytes) && v.complete();
}

#if defined(__x86_64__) && defined(__GNUC__)

// Sixteen bytes a step, after Keiser and Lemire, "Validating UTF-8 in less
// than one instruction per byte" (2021): every byte is judged with the two
// bytes before it by three table lookups on nibbles (the first byte's high
// and low nibble and the second byte's high nibble), whose common bits name
// the errors a two-byte window can show (too short, too long, overlong,
// surrogate, above U+10FFFF, a continuation where none belongs); third and
// fourth bytes of a character are checked by where the lead bytes stand.
// A block of ASCII with nothing pending is passed over in one test.
constexpr std::uint8_t TOO_SHORT = 1 << 0;    // a lead byte followed by a lead byte or ASCII
constexpr std::uint8_t TOO_LONG = 1 << 1;     // ASCII followed by a continuation
constexpr std::uint8_t OVERLONG_3 = 1 << 2;   // E0 80..9F
constexpr std::uint8_t TOO_LARGE = 1 << 3;    // F4 90..BF, F5..FF
constexpr std::uint8_t SURROGATE = 1 << 4;    // ED A0..BF
constexpr std::uint8_t OVERLONG_2 = 1 << 5;   // C0, C1
constexpr std::uint8_t TOO_LARGE_1000 = 1 << 6;  // F5..FF followed by 80..8F
constexpr std::uint8_t OVERLONG_4 = 1 << 6;   // F0 80..8F
constexpr std::uint8_t TWO_CONTS = 1 << 7;    // two continuations in a row
constexpr std::uint8_t CARRY = TOO_SHORT | TOO_LONG | TWO_CONTS;

__attribute__((target("ssse3"))) inline __m128i lookup(__m128i table, __m128i nibbles) {
  return _mm_shuffle_epi8(table, nibbles);
}

__attribute__((target("ssse3"))) inline __m128i high_nibbles(__m128i v) {
  return _mm_and_si128(_mm_srli_epi16(v, 4), _mm_set1_epi8(0x0F));
}

__attribute__((target("ssse3"))) inline __m128i byte_1_high_table() {
  return _mm_setr_epi8(
      TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG, TOO_LONG,
      static_cast<char>(TWO_CONTS), static_cast<char>(TWO_CONTS), static_cast<char>(TWO_CONTS),
      static_cast<char>(TWO_CONTS),
      TOO_SHORT | OVERLONG_2, TOO_SHORT, TOO_SHORT | OVERLONG_3 | SURROGATE,
      static_cast<char>(TOO_SHORT | TOO_LARGE | TOO_LARGE_1000 | OVERLONG_4));
}

__attribute__((target("ssse3"))) inline __m128i byte_1_low_table() {
  return _mm_setr_epi8(
      static_cast<char>(CARRY | OVERLONG_3 | OVERLONG_2 | OVERLONG_4), static_cast<char>(CARRY | OVERLONG_2),
      static_cast<char>(CARRY), static_cast<char>(CARRY), static_cast<char>(CARRY | TOO_LARGE),
      static_cast<char>(CARRY | TOO_LARGE | TOO_LARGE_1000), static_cast<char>(CARRY | TOO_LARGE | TOO_LARGE_1000),
      static_cast<char>(CARRY | TOO_LARGE | TOO_LARGE_1000), static_cast<char>(CARRY | TOO_LARGE | TOO_LARGE_1000),
      static_cast<char>(CARRY | TOO_LARGE | TOO_LARGE_1000), static_cast<char>(CARRY | TOO_LARGE | TOO_LARGE_1000),
      static_cast<char>(CARRY | TOO_LARGE | TOO_LARGE_1000), static_cast<char>(CARRY | TOO_LARGE | TOO_LARGE_1000),
      static_cast<char>(CARRY | TOO_LARGE | TOO_LARGE_1000 | SURROGATE),
      static_cast<char>(CARRY | TOO_LARGE | TOO_LARGE_1000), static_cast<char>(CARRY | TOO_LARGE | TOO_LARGE_1000));
}

__attribute__((target("ssse3"))) inline __m128i byte_2_high_table() {
  return _mm_setr_epi8(
      TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT,
      static_cast<char>(TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE_1000 | OVERLONG_4),
      static_cast<char>(TOO_LONG | OVERLONG_2 | TWO_CONTS | OVERLONG_3 | TOO_LARGE),
      static_cast<char>(TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE),
      static_cast<char>(TOO_LONG | OVERLONG_2 | TWO_CONTS | SURROGATE | TOO_LARGE),
      TOO_SHORT, TOO_SHORT, TOO_SHORT, TOO_SHORT);
}

// Error bits for `input` given the block before it.
__attribute__((target("ssse3"))) inline __m128i block_errors(__m128i input, __m128i previous) {
  const __m128i byte_1_high = byte_1_high_table();
  const __m128i byte_1_low = byte_1_low_table();
  const __m128i byte_2_high = byte_2_high_table();

  const __m128i prev1 = _mm_alignr_epi8(input, previous, 15);
  const __m128i special = _mm_and_si128(
      _mm_and_si128(lookup(byte_1_high, high_nibbles(prev1)),
                    lookup(byte_1_low, _mm_and_si128(prev1, _mm_set1_epi8(0x0F)))),
      lookup(byte_2_high, high_nibbles(input)));
  // Third and fourth bytes: they must be continuations exactly where a lead
  // byte two (E0..FF) or three (F0..FF) places back asks for one.
  const __m128i prev2 = _mm_alignr_epi8(input, previous, 14);
  const __m128i prev3 = _mm_alignr_epi8(input, previous, 13);
  const __m128i third = _mm_subs_epu8(prev2, _mm_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m128i fourth = _mm_subs_epu8(prev3, _mm_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m128i must_continue = _mm_and_si128(_mm_or_si128(third, fourth), _mm_set1_epi8(static_cast<char>(0x80)));
  return _mm_xor_si128(must_continue, special);
}

// Non-zero where the block ends inside a character (a lead byte too close to
// its end).
__attribute__((target("ssse3"))) inline __m128i unfinished(__m128i input) {
  const __m128i limits = _mm_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  return _mm_subs_epu8(input, limits);
}

__attribute__((target("ssse3"))) bool is_valid_utf8_ssse3(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  __m128i error = _mm_setzero_si128();
  __m128i previous = _mm_setzero_si128();
  __m128i previous_unfinished = _mm_setzero_si128();
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 48));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) == 0) {
      // All ASCII: only a character left open before the block can be wrong.
      error = _mm_or_si128(error, previous_unfinished);
      previous = d;
      previous_unfinished = _mm_setzero_si128();
      continue;
    }
    error = _mm_or_si128(error, block_errors(a, previous));
    error = _mm_or_si128(error, block_errors(b, a));
    error = _mm_or_si128(error, block_errors(c, b));
    error = _mm_or_si128(error, block_errors(d, c));
    previous = d;
    previous_unfinished = unfinished(d);
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) != 0xFFFF) return false;
  // The rest, 16 bytes at a time, padded with zero bytes (ASCII), which
  // also shows a character left open at the very end.
  for (;;) {
    unsigned char block[16] = {};
    const std::size_t k = std::min<std::size_t>(16, n - i);
    std::memcpy(block, p + i, k);
    const __m128i input = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    error = _mm_or_si128(error, block_errors(input, previous));
    previous = input;
    i += k;
    if (k < 16) break;
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(error, _mm_setzero_si128())) == 0xFFFF;
}

bool has_ssse3() {
  static const bool supported = __builtin_cpu_supports("ssse3");
  return supported;
}

// The same thirty-two bytes a step (AVX2). The tables are the 16-byte ones
// in both halves (a shuffle looks up within its own half), and the bytes
// before each byte come from the block before across the halves.
__attribute__((target("avx2"))) inline __m256i both_halves(__m128i v) { return _mm256_broadcastsi128_si256(v); }

// The block shifted by k bytes towards its end, the last k bytes of
// `previous` in front (k from 1 to 15).
template <int K>
__attribute__((target("avx2"))) inline __m256i before(__m256i input, __m256i previous) {
  return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(previous, input, 0x21), 16 - K);
}

__attribute__((target("avx2"))) inline __m256i high_nibbles_avx2(__m256i v) {
  return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

struct TablesAvx2 {
  __m256i byte_1_high, byte_1_low, byte_2_high;
};

__attribute__((target("avx2"))) inline __m256i block_errors_avx2(__m256i input, __m256i previous,
                                                                  const TablesAvx2& t) {
  const __m256i prev1 = before<1>(input, previous);
  const __m256i special = _mm256_and_si256(
      _mm256_and_si256(_mm256_shuffle_epi8(t.byte_1_high, high_nibbles_avx2(prev1)),
                       _mm256_shuffle_epi8(t.byte_1_low, _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)))),
      _mm256_shuffle_epi8(t.byte_2_high, high_nibbles_avx2(input)));
  const __m256i third = _mm256_subs_epu8(before<2>(input, previous), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m256i fourth = _mm256_subs_epu8(before<3>(input, previous), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m256i must_continue =
      _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
  return _mm256_xor_si256(must_continue, special);
}

__attribute__((target("avx2"))) inline __m256i unfinished_avx2(__m256i input) {
  const __m256i limits = _mm256_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      -1, static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  return _mm256_subs_epu8(input, limits);
}

__attribute__((target("avx2"))) bool is_valid_utf8_avx2(std::string_view bytes) {
  const TablesAvx2 tables{both_halves(byte_1_high_table()), both_halves(byte_1_low_table()),
                          both_halves(byte_2_high_table())};
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  __m256i error = _mm256_setzero_si256();
  __m256i previous = _mm256_setzero_si256();
  __m256i previous_unfinished = _mm256_setzero_si256();
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
      // All ASCII: only a character left open before the block can be wrong.
      error = _mm256_or_si256(error, previous_unfinished);
      previous = b;
      previous_unfinished = _mm256_setzero_si256();
      continue;
    }
    error = _mm256_or_si256(error, block_errors_avx2(a, previous, tables));
    error = _mm256_or_si256(error, block_errors_avx2(b, a, tables));
    previous = b;
    previous_unfinished = unfinished_avx2(b);
  }
  if (!_mm256_testz_si256(error, error)) return false;
  // The rest, 32 bytes at a time, padded with zero bytes (ASCII), which
  // also shows a character left open at the very end.
  for (;;) {
    unsigned char block[32] = {};
    const std::size_t k = std::min<std::size_t>(32, n - i);
    std::memcpy(block, p + i, k);
    const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block));
    error = _mm256_or_si256(error, block_errors_avx2(input, previous, tables));
    previous = input;
    i += k;
    if (k < 32) break;
  }
  return _mm256_testz_si256(error, error) != 0;
}

bool has_avx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported;
}

// The same sixty-four bytes a step (AVX-512BW): the tables in all four
// lanes; the bytes before each byte come from the lane before, the first
// lane's from the block before. A block's tail is read with a masked load,
// its missing bytes zero (ASCII), which also shows a character left open at
// the very end.
#define KARVELON_AVX512 __attribute__((target("avx512f,avx512bw,bmi2")))

KARVELON_AVX512 inline __m512i all_lanes(__m128i v) { return _mm512_maskz_broadcast_i32x4(0xFFFF, v); }

// The block shifted by k bytes towards its end, the last k bytes of
// `previous` in front (k from 1 to 15).
template <int K>
KARVELON_AVX512 inline __m512i before_512(__m512i input, __m512i previous) {
  // Lane i of `shifted` is lane i - 1 of the input (lane 3 of `previous`
  // for the first).
  const __m512i shifted = _mm512_permutex2var_epi64(previous, _mm512_setr_epi64(6, 7, 8, 9, 10, 11, 12, 13), input);
  return _mm512_alignr_epi8(input, shifted, 16 - K);
}

KARVELON_AVX512 inline __m512i high_nibbles_512(__m512i v) {
  return _mm512_and_si512(_mm512_srli_epi16(v, 4), _mm512_set1_epi8(0x0F));
}

struct Tables512 {
  __m512i byte_1_high, byte_1_low, byte_2_high;
};

KARVELON_AVX512 inline __m512i block_errors_512(__m512i input, __m512i previous, const Tables512& t) {
  const __m512i prev1 = before_512<1>(input, previous);
  const __m512i special = _mm512_and_si512(
      _mm512_and_si512(_mm512_shuffle_epi8(t.byte_1_high, high_nibbles_512(prev1)),
                       _mm512_shuffle_epi8(t.byte_1_low, _mm512_and_si512(prev1, _mm512_set1_epi8(0x0F)))),
      _mm512_shuffle_epi8(t.byte_2_high, high_nibbles_512(input)));
  const __m512i third = _mm512_subs_epu8(before_512<2>(input, previous), _mm512_set1_epi8(static_cast<char>(0xE0 - 0x80)));
  const __m512i fourth = _mm512_subs_epu8(before_512<3>(input, previous), _mm512_set1_epi8(static_cast<char>(0xF0 - 0x80)));
  const __m512i must_continue =
      _mm512_and_si512(_mm512_or_si512(third, fourth), _mm512_set1_epi8(static_cast<char>(0x80)));
  return _mm512_xor_si512(must_continue, special);
}

// Nonzero where a character starting in the last three bytes is not finished
// inside the block.
KARVELON_AVX512 inline __m512i unfinished_512(__m512i input) {
  alignas(64) static constexpr unsigned char LIMITS[64] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0 - 1, 0xE0 - 1, 0xC0 - 1};
  return _mm512_subs_epu8(input, _mm512_load_si512(LIMITS));
}

KARVELON_AVX512 bool is_valid_utf8_avx512(std::string_view bytes) {
  const Tables512 tables{all_lanes(byte_1_high_table()), all_lanes(byte_1_low_table()),
                         all_lanes(byte_2_high_table())};
  const char* p = bytes.data();
  const std::size_t n = bytes.size();
  __m512i error = _mm512_setzero_si512();
  __m512i previous = _mm512_setzero_si512();
  __m512i previous_unfinished = _mm512_setzero_si512();
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i input = _mm512_loadu_si512(p + i);
    if (_mm512_movepi8_mask(input) == 0) {
      // All ASCII: only a character left open before the block can be wrong.
      error = _mm512_or_si512(error, previous_unfinished);
      previous_unfinished = _mm512_setzero_si512();
    } else {
      error = _mm512_or_si512(error, block_errors_512(input, previous, tables));
      previous_unfinished = unfinished_512(input);
    }
    previous = input;
  }
  // The rest (possibly none) padded with zero bytes.
  const __mmask64 rest = _bzhi_u64(~std::uint64_t{0}, static_cast<unsigned>(n - i));
  const __m512i input = _mm512_maskz_loadu_epi8(rest, p + i);
  error = _mm512_or_si512(error, block_errors_512(input, previous, tables));
  return _mm512_test_epi8_mask(error, error) == 0;
}

#undef KARVELON_AVX512

bool has_avx512bw() {
  static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("bmi2");
  return supported;
}

#endif

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (has_avx512bw()) return is_valid_utf8_avx512(bytes);
  if (has_avx2()) return is_valid_utf8_avx2(bytes);
  if (has_ssse3()) return is_valid_utf8_ssse3(bytes);
#endif
  return is_valid_utf8_one_by_one(bytes);
}

bool utf8_steps_available(Utf8Steps steps) {
  switch (steps) {
    case Utf8Steps::ByteByByte: return true;
#if defined(__x86_64__) && defined(__GNUC__)
    case Utf8Steps::Sixteen: return has_ssse3();
    case Utf8Steps::ThirtyTwo: return has_avx2();
    case Utf8Steps::SixtyFour: return has_avx512bw();
#endif
    default: return false;
  }
}

bool is_valid_utf8_in(Utf8Steps steps, std::string_view bytes) {
#if defined(__x86_64__) && defined(__GNUC__)
  if (steps == Utf8Steps::SixtyFour && has_avx512bw()) return is_valid_utf8_avx512(bytes);
  if (steps == Utf8Steps::ThirtyTwo && has_avx2()) return is_valid_utf8_avx2(bytes);
  if (steps == Utf8Steps::Sixteen && has_ssse3()) return is_valid_utf8_ssse3(bytes);
#endif
  return is_valid_utf8_one_by_one(bytes);
}

void append_utf8(std::string& out, char32_t c) {
  char bytes[4];
  out.append(bytes, encode_utf8(c, bytes));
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

char32_t decode_or_replacement(std::string_view bytes, std::size_t pos, std::size_t& length) {
  length = well_formed_length(bytes.substr(pos));
  if (length == 0) {
    length = 1;
    return U'\uFFFD';
  }
  return decode_at(bytes, pos, length);
}

}  // namespace karvelon::text
