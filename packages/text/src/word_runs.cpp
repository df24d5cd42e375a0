#include "karvelon/text/word_runs.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/unicode_pattern.hpp"
#include "karvelon/text/utf8.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace karvelon::text {

namespace {

// One bit per code point of a plane.
class Plane {
 public:
  bool test(char32_t low) const { return (words_[low >> 6] >> (low & 63)) & 1; }
  const std::uint64_t* words() const { return words_.data(); }
  void set(char32_t low) { words_[low >> 6] |= std::uint64_t{1} << (low & 63); }
  // Sets the bits of [first, last], both within the plane.
  void set_range(char32_t first, char32_t last) {
    for (char32_t c = first; c <= last;) {
      if ((c & 63) == 0 && last - c >= 63) {
        words_[c >> 6] = ~std::uint64_t{0};
        c += 64;
      } else {
        set(c++);
      }
    }
  }

 private:
  std::array<std::uint64_t, 0x10000 / 64> words_{};
};

// The ranges WORD_CLASS matched when the library was built, and the Unicode
// version of the PCRE2 that matched them.
#include "word_ranges.inc"

bool same_unicode_as_built() {
  PCRE2_UCHAR version[64] = {};
  if (pcre2_config(PCRE2_CONFIG_UNICODE_VERSION, version) < 0) return false;
  return std::strcmp(reinterpret_cast<const char*>(version), WORD_RANGES_UNICODE_VERSION) == 0;
}

// One plane's word characters from the ranges made at build time.
std::unique_ptr<Plane> plane_from_ranges(char32_t plane) {
  auto set = std::make_unique<Plane>();
  const char32_t first_of_plane = plane << 16;
  const char32_t last_of_plane = first_of_plane + 0xFFFF;
  for (const auto& range : WORD_RANGES) {
    if (range[1] < first_of_plane || range[0] > last_of_plane) continue;
    const char32_t first = std::max(range[0], first_of_plane);
    const char32_t last = std::min(range[1], last_of_plane);
    set->set_range(first & 0xFFFF, last & 0xFFFF);
  }
  return set;
}

// One plane's word characters asked of PCRE2 now: the runs that WORD_CLASS
// matches in the plane's scalar values written out in order. The plane is
// written a slice at a time into one small buffer (membership is decided
// character by character, so slices change nothing): a table built on the
// first scan of a process then touches a few pages of fresh memory instead of
// a megabyte, which costs more than the matching itself.
std::unique_ptr<Plane> plane_from_pcre2(char32_t plane) {

  constexpr char32_t SLICE = 4096;
  auto set = std::make_unique<Plane>();
  const auto runs = Regex::compile_or_die(std::string(WORD_CLASS) + "+");
  std::string slice;
  for (char32_t first = plane << 16; first < ((plane + 1) << 16); first += SLICE) {
    slice.resize_and_overwrite(SLICE * 4, [&](char* out, std::size_t) {
      std::size_t size = 0;
      for (char32_t c = first; c < first + SLICE; ++c)
        if (c < 0xD800 || c > 0xDFFF) size += encode_utf8(c, out + size);
      return size;
    });
    for (const Match& m : runs.matches(*ValidUtf8::check(slice))) {
      std::size_t length = 0;
      for (std::size_t i = m.start; i < m.end; i += length) set->set(decode_at(slice, i, length) & 0xFFFF);
    }
  }
  return set;
}

// The ranges serve while the PCRE2 the process runs with has the Unicode
// tables they were made from; otherwise PCRE2 is asked (a few million
// instructions per plane).
std::unique_ptr<Plane> plane_words(char32_t plane) {
  static const bool built_in = same_unicode_as_built();
  return built_in ? plane_from_ranges(plane) : plane_from_pcre2(plane);
}

// The seventeen planes' tables, each filled by PCRE2 the first time one of
// its characters is asked about.
class WordTables {
 public:
  const Plane& plane(char32_t p) {
    std::call_once(once_[p], [&] { planes_[p] = plane_words(p); });
    return *planes_[p];
  }
  bool test(char32_t c) { return plane(c >> 16).test(c & 0xFFFF); }

 private:
  std::once_flag once_[17];
  std::unique_ptr<Plane> planes_[17];
};

WordTables& word_tables() {
  static WordTables tables;
  return tables;
}

constexpr bool ascii_word(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
}

struct Masks {
  std::uint64_t word;  // ASCII word characters
  std::uint64_t lead;  // first bytes of characters outside ASCII
};

[[maybe_unused]] Masks classify_bytes(const unsigned char* p) {
  std::uint64_t word = 0, lead = 0;
  for (int i = 0; i < 64; ++i) {
    word |= static_cast<std::uint64_t>(ascii_word(p[i])) << i;
    lead |= static_cast<std::uint64_t>(p[i] >= 0xC0) << i;
  }
  return {word, lead};
}

// Classifies 64 bytes, 16 a step.
[[maybe_unused]] inline Masks classify_sse2(const unsigned char* p) {
#if defined(__SSE2__)
  std::uint64_t word = 0, lead = 0;
  const __m128i letters_base = _mm_set1_epi8(static_cast<char>(128 - 0x61));
  const __m128i digits_base = _mm_set1_epi8(static_cast<char>(128 - 0x30));
  const __m128i case_bit = _mm_set1_epi8(0x20);
  const __m128i underscore = _mm_set1_epi8('_');
  const __m128i continuation_limit = _mm_set1_epi8(static_cast<char>(0xC0));
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    // a-z after setting the case bit (high bytes never land there).
    const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(_mm_or_si128(v, case_bit), letters_base),
                                          _mm_set1_epi8(static_cast<char>(-128 + 26)));
    const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(v, digits_base), _mm_set1_epi8(static_cast<char>(-128 + 10)));
    const __m128i w = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(v, underscore));
    // Lead bytes are 0xC0 and above: signed, at least -64.
    const __m128i is_lead = _mm_andnot_si128(_mm_cmplt_epi8(v, continuation_limit), _mm_cmplt_epi8(v, _mm_setzero_si128()));
    word |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(w))) << (16 * k);
    lead |= static_cast<std::uint64_t>(static_cast<std::uint16_t>(_mm_movemask_epi8(is_lead))) << (16 * k);
  }
  return {word, lead};
#else
  return classify_bytes(p);
#endif
}

#if defined(__x86_64__)
// The same, 32 bytes a step.
__attribute__((target("avx2"))) inline Masks classify_avx2(const unsigned char* p) {
  std::uint64_t word = 0, lead = 0;
  const __m256i letters_base = _mm256_set1_epi8(static_cast<char>(128 - 0x61));
  const __m256i digits_base = _mm256_set1_epi8(static_cast<char>(128 - 0x30));
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  const __m256i underscore = _mm256_set1_epi8('_');
  const __m256i letters_limit = _mm256_set1_epi8(static_cast<char>(-128 + 26));
  const __m256i digits_limit = _mm256_set1_epi8(static_cast<char>(-128 + 10));
  // Lead bytes are 0xC0 to 0xFF: signed, -64 to -1, above -65.
  const __m256i below_lead = _mm256_set1_epi8(static_cast<char>(0xBF));
  for (int k = 0; k < 2; ++k) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    const __m256i letter = _mm256_cmpgt_epi8(letters_limit, _mm256_add_epi8(_mm256_or_si256(v, case_bit), letters_base));
    const __m256i digit = _mm256_cmpgt_epi8(digits_limit, _mm256_add_epi8(v, digits_base));
    const __m256i w = _mm256_or_si256(_mm256_or_si256(letter, digit), _mm256_cmpeq_epi8(v, underscore));
    const __m256i is_lead =
        _mm256_and_si256(_mm256_cmpgt_epi8(v, below_lead), _mm256_cmpgt_epi8(_mm256_setzero_si256(), v));
    word |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(w))) << (32 * k);
    lead |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(is_lead))) << (32 * k);
  }
  return {word, lead};
}
#endif

}  // namespace

bool word_class_from_build() { return same_unicode_as_built(); }

bool is_word_character(char32_t c) {
  if (c < 0x80) return ascii_word(static_cast<unsigned char>(c));
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
  return word_tables().test(c);
}

bool is_ascii(std::string_view bytes) {
  // Eight bytes a step; the last eight (which may overlap the step before)
  // in one more, and a text shorter than eight in two steps of four or one
  // by one.
  const char* const d = bytes.data();
  const std::size_t n = bytes.size();
  std::uint64_t alti = 0;
  if (n >= 8) {
    std::uint64_t w;
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&w, d + i, 8);
      alti |= w;
    }
    std::memcpy(&w, d + n - 8, 8);
    alti |= w;
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, d, 4);
    std::memcpy(&b, d + n - 4, 4);
    alti = a | b;
  } else {
    for (std::size_t i = 0; i < n; ++i) alti |= static_cast<unsigned char>(d[i]);
  }
  return (alti & 0x8080808080808080u) == 0;
}

namespace {

using detail::FINE_DI_K;
using detail::FineDiK;
using detail::k_word_bytes_end;

}  // namespace

WordRunScanner::WordRunScanner(ValidUtf8 text, std::size_t min_bytes)
    : WordRunScanner(text, min_bytes, widest_block_steps()) {}

WordRunScanner::WordRunScanner(ValidUtf8 text, std::size_t min_bytes, BlockSteps steps)
    : text_(text.bytes()),
      min_bytes_(min_bytes == 0 ? 1 : min_bytes),
      steps_(block_steps_available(steps) ? steps : BlockSteps::ByteByByte) {}

// The walk with a block classification `Classify` and, when K is not 0, the
// probe length K built in (the rules' shortest run, 11 bytes, is the common
// case); K 0 takes the probe's function from FINE_DI_K.
struct WordRunScanner::Walk {
  template <Masks (*Classify)(const unsigned char*), std::size_t K>
  [[gnu::always_inline]] static inline std::size_t next(WordRunScanner& s, std::span<WordRun> out);

  static std::size_t bytes(WordRunScanner& s, std::span<WordRun> out, bool eleven) {
    return eleven ? next<classify_bytes, 11>(s, out) : next<classify_bytes, 0>(s, out);
  }
#if defined(__SSE2__)
  static std::size_t sse2(WordRunScanner& s, std::span<WordRun> out, bool eleven) {
    return eleven ? next<classify_sse2, 11>(s, out) : next<classify_sse2, 0>(s, out);
  }
#endif
#if defined(__x86_64__)
  __attribute__((target("avx2"))) static std::size_t avx2(WordRunScanner& s, std::span<WordRun> out, bool eleven) {
    return eleven ? next<classify_avx2, 11>(s, out) : next<classify_avx2, 0>(s, out);
  }
#endif
};

std::size_t WordRunScanner::next(std::span<WordRun> out) {
  const bool eleven = min_bytes_ == 11;
  switch (steps_) {
#if defined(__x86_64__)
    case BlockSteps::ThirtyTwo: return Walk::avx2(*this, out, eleven);
#endif
#if defined(__SSE2__)
    case BlockSteps::Sixteen: return Walk::sse2(*this, out, eleven);
#endif
    default: return Walk::bytes(*this, out, eleven);
  }
}

template <Masks (*Classify)(const unsigned char*), std::size_t K>
std::size_t WordRunScanner::Walk::next(WordRunScanner& s, std::span<WordRun> out) {
  constexpr std::size_t PER_BLOCK = MIN_BUFFER;
  if (out.size() < MIN_BUFFER) std::abort();  // a caller's fault, not the text's
  std::size_t count = 0;
  const std::string_view text_ = s.text_;
  const std::size_t min_bytes_ = s.min_bytes_;
  std::size_t offset_ = s.offset_;
  detail::WalkState w{s.carry_word_, s.prev_word_, s.last_non_word_, s.open_, s.open_start_};
  const std::size_t n = text_.size();
  const auto* const bytes = reinterpret_cast<const unsigned char*>(text_.data());
  // Runs are found where their `probe`-th byte shows; the look-back reaches
  // one block, so longer minimums probe at 64.
  const std::size_t probe = std::min<std::size_t>(min_bytes_, 64);
  const FineDiK probe_ends = K != 0 ? &k_word_bytes_end<K == 0 ? 1 : K> : FINE_DI_K[probe];
  const std::uint64_t* const bmp = word_tables().plane(0).words();
  auto emit = [&](std::size_t start, std::size_t end) {
    if (end - start >= min_bytes_) out[count++] = {start, end};
  };
  unsigned char tail[64];

  while (offset_ < n && out.size() - count >= PER_BLOCK) {
    const std::size_t offset = offset_;
    const unsigned char* block = bytes + offset;
    const std::size_t available = n - offset;
    if (available < 64) {
      std::memset(tail, 0, sizeof tail);
      std::memcpy(tail, block, available);
      block = tail;
    }
    const Masks m = Classify(block);
    detail::walk_block<K>(w, bytes, n, offset, m.word, m.lead, probe_ends, bmp, emit);
    offset_ += 64;
  }
  if (offset_ >= n && w.open && count < out.size()) {
    if (n - w.open_start >= min_bytes_) out[count++] = {w.open_start, n};
    w.open = false;
  }
  s.offset_ = offset_;
  s.carry_word_ = w.carry_word;
  s.prev_word_ = w.prev_word;
  s.last_non_word_ = w.last_non_word;
  s.open_ = w.open;
  s.open_start_ = w.open_start;
  return count;
}

WordRunBlocks::WordRunBlocks(ValidUtf8 text, std::size_t min_bytes)
    : text_(text.bytes()),
      min_bytes_(min_bytes == 0 ? 1 : min_bytes),
      probe_ends_(FINE_DI_K[std::min<std::size_t>(min_bytes_, 64)]),
      bmp_(word_tables().plane(0).words()) {}

std::vector<WordRun> word_runs(ValidUtf8 text, std::size_t min_bytes) {
  return word_runs_in(widest_block_steps(), text, min_bytes);
}

std::vector<WordRun> word_runs_in(BlockSteps steps, ValidUtf8 text, std::size_t min_bytes) {
  std::vector<WordRun> runs;
  WordRunScanner scanner(text, min_bytes, steps);
  std::array<WordRun, 256> buffer;
  while (const std::size_t got = scanner.next(buffer)) runs.insert(runs.end(), buffer.begin(), buffer.begin() + got);
  return runs;
}

}  // namespace karvelon::text
