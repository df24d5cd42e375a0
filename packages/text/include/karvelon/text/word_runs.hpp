// Maximal runs of word characters: the characters of WORD_CLASS, the class
// that \b looks at. A pattern made only of word-character items with \b on
// both sides can only match a whole run, so such patterns can be decided
// run by run in one pass over the text.
#pragma once

#include <cstddef>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <span>
#include <string_view>
#include <vector>

#include "karvelon/text/block_steps.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::text {

// Whether WORD_CLASS (unicode_pattern.hpp) matches the character, answered
// from PCRE2's own Unicode tables: ASCII directly, every other plane from a
// table filled the first time one of its characters is asked about. The table
// is filled from ranges PCRE2 gave when the library was built (microseconds),
// or, when the PCRE2 of the running process has another Unicode version, by
// asking PCRE2 again (a few milliseconds per plane, once per process).
bool is_word_character(char32_t c);

// Whether the ranges made at build time are the ones answering.
bool word_class_from_build();

// One run: bytes [start, end) of the text.
struct WordRun {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const WordRun&, const WordRun&) = default;
};

// The maximal runs of word characters that are at least `min_bytes` bytes
// long, left to right, handed out a buffer at a time. The text is classified
// 64 bytes at a time, so the cost hardly depends on how many short words it
// holds.
// The scanner classifies blocks at the widest BlockSteps the processor has
// (block_steps.hpp); the tests hold each width to the pattern.

class WordRunScanner {
 public:
  WordRunScanner(ValidUtf8 text, std::size_t min_bytes);
  // The same made a chosen way (byte by byte when the processor has not it).
  WordRunScanner(ValidUtf8 text, std::size_t min_bytes, BlockSteps steps);
  // The least room `next` needs: one block of 64 bytes yields at most 33
  // runs, and one more for a run left open.
  static constexpr std::size_t MIN_BUFFER = 34;

  // Fills `out` (at least MIN_BUFFER runs long; a shorter one ends the
  // process) with the next runs; returns how many, 0 at the end.
  std::size_t next(std::span<WordRun> out);

 private:
  struct Walk;  // the walk, one form per way of classifying
  std::string_view text_;
  std::size_t min_bytes_;
  BlockSteps steps_ = BlockSteps::ByteByByte;
  std::size_t offset_ = 0;               // the next block
  std::uint64_t carry_word_ = 0;         // bytes of the next block inside a word character
  std::uint64_t prev_word_ = 0;          // the previous block's word bytes
  std::size_t last_non_word_ = SIZE_MAX; // the last non-word byte seen (SIZE_MAX: none)
  bool open_ = false;                    // a run found by its probe goes on past the block
  std::size_t open_start_ = 0;
};

namespace detail {

// Bits j of the 64-bit block `cur` (with `prev`, the block before) such that
// bytes j-k+1 … j are all word bytes: the ends of k consecutive word bytes.
// Each step doubles the length that the bits stand for, the last one tops it
// up to k; with k fixed the steps are constant shifts.
struct Passi {
  std::array<std::size_t, 8> passo{};
  std::size_t quanti = 0;
};

constexpr Passi passi_per(std::size_t k) {
  Passi p;
  for (std::size_t have = 1; have < k;) {
    const std::size_t step = std::min(have, k - have);
    p.passo[p.quanti++] = step;
    have += step;
  }
  return p;
}

template <std::size_t K>
std::uint64_t k_word_bytes_end(std::uint64_t prev, std::uint64_t cur) {
  using u128 = unsigned __int128;
  constexpr Passi P = passi_per(K);
  u128 run = (static_cast<u128>(cur) << 64) | prev;  // bits with `have` consecutive word bytes ending there
  [&]<std::size_t... I>(std::index_sequence<I...>) { ((run &= run << P.passo[I]), ...); }(
      std::make_index_sequence<P.quanti>{});
  return static_cast<std::uint64_t>(run >> 64);
}

// The same in 64 bits, from `before`, how many word bytes stand just before
// the block (any number from 64 up when the whole block before is word
// bytes): the ends inside `cur` by constant shifts (a shift brings in zeros,
// so no bit below K - 1 survives), and those among its first K - 1 bytes,
// whose K bytes reach back before it: byte j ends such a stretch when bytes
// 0…j of `cur` are word bytes and at least K - 1 - j stand before it.
template <std::size_t K>
[[gnu::always_inline]] inline std::uint64_t k_word_bytes_end_after(std::size_t before, std::uint64_t cur) {
  static_assert(K >= 1 && K <= 64);
  constexpr Passi P = passi_per(K);
  std::uint64_t run = cur;
  [&]<std::size_t... I>(std::index_sequence<I...>) { ((run &= run << P.passo[I]), ...); }(
      std::make_index_sequence<P.quanti>{});
  if constexpr (K == 1) {
    return run;
  } else {
    constexpr std::size_t M = K - 1;  // at most 63
    const std::uint64_t opening = (cur ^ (cur + 1)) >> 1;  // the word bytes that open `cur` (bit 63 aside)
    const std::size_t lowest = M - std::min(M, before);    // the first byte j that enough bytes before complete
    return run | (opening & ((std::uint64_t{1} << M) - 1) & (~std::uint64_t{0} << lowest));
  }
}

using FineDiK = std::uint64_t (*)(std::uint64_t, std::uint64_t);

// k_word_bytes_end for every k from 1 to 64 (k 0 reads as 1).
inline constexpr std::array<FineDiK, 65> FINE_DI_K = []<std::size_t... K>(std::index_sequence<K...>) {
  return std::array<FineDiK, 65>{&k_word_bytes_end<K == 0 ? 1 : K>...};
}(std::make_index_sequence<65>{});

// The walk's state between blocks.
struct WalkState {
  std::uint64_t carry_word = 0;         // bytes of the next block inside a word character
  std::uint64_t prev_word = 0;          // the previous block's word bytes
  std::size_t last_non_word = SIZE_MAX; // the last non-word byte seen (SIZE_MAX: none)
  bool open = false;                    // a run found by its probe goes on past the block
  std::size_t open_start = 0;
};

// One block of the walk: the block at `offset` of the text `bytes` (n bytes
// in all), `ascii_word` and `lead` its masks (no bit at or past the text's
// end), `bmp` the bits of the word characters of the first plane. Calls
// emit(start, end) for each run that ends in the block (the run open at the
// end of the text is the caller's). With K not 0 the probe length K is built
// in; K 0 probes with `probe_ends`.
template <std::size_t K, class Emit>
[[gnu::always_inline]] inline void walk_block(WalkState& w, const unsigned char* bytes, std::size_t n,
                                              std::size_t offset, std::uint64_t ascii_word, std::uint64_t lead,
                                              FineDiK probe_ends, const std::uint64_t* bmp, Emit&& emit) {
  const std::size_t available = n - offset;
  std::uint64_t word = ascii_word | w.carry_word;
  w.carry_word = 0;
  // Characters outside ASCII: every byte of a word character is a word byte.
  for (; lead != 0; lead &= lead - 1) {
    const auto j = static_cast<std::size_t>(std::countr_zero(lead));
    const std::size_t at = offset + j;
    const unsigned char b0 = bytes[at];
    char32_t c;
    std::size_t length;
    if (b0 < 0xE0) {
      c = (static_cast<char32_t>(b0 & 0x1F) << 6) | (bytes[at + 1] & 0x3F);
      length = 2;
    } else if (b0 < 0xF0) {
      c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (static_cast<char32_t>(bytes[at + 1] & 0x3F) << 6) |
          (bytes[at + 2] & 0x3F);
      length = 3;
    } else {
      c = (static_cast<char32_t>(b0 & 0x07) << 18) | (static_cast<char32_t>(bytes[at + 1] & 0x3F) << 12) |
          (static_cast<char32_t>(bytes[at + 2] & 0x3F) << 6) | (bytes[at + 3] & 0x3F);
      length = 4;
    }
    if (!(c < 0x10000 ? ((bmp[c >> 6] >> (c & 63)) & 1) != 0 : is_word_character(c))) continue;
    // Bits j … j + length - 1, those past 63 carried into the next block.
    const std::uint64_t bytes_of_c = (std::uint64_t{1} << length) - 1;
    word |= bytes_of_c << j;
    if (j + length > 64) w.carry_word |= bytes_of_c >> (64 - j);  // j is 61 or more here
  }
  if (available < 64) word &= (std::uint64_t{1} << available) - 1;

  std::uint64_t probes;
  if constexpr (K != 0) {
    // The word bytes just before the block: those after the last byte that is not one.
    const std::size_t before = w.last_non_word == SIZE_MAX ? offset : offset - 1 - w.last_non_word;
    probes = k_word_bytes_end_after<K>(before, word);
  } else {
    probes = probe_ends(w.prev_word, word);
  }
  if (w.open) {
    const std::uint64_t zeros = ~word;
    if (zeros == 0) {
      probes = 0;  // the run covers the whole block
    } else {
      const int end_bit = std::countr_zero(zeros);
      emit(w.open_start, offset + static_cast<std::size_t>(end_bit));
      w.open = false;
      probes &= ~((std::uint64_t{2} << end_bit) - 1);
    }
  }
  while (probes != 0) {
    // The run holding probe byte j: back to the last non-word byte, on to
    // the next one.
    const int j = std::countr_zero(probes);
    const std::uint64_t zeros_below = ~word & ((std::uint64_t{1} << j) - 1);
    const std::size_t start =
        zeros_below != 0 ? offset + static_cast<std::size_t>(64 - std::countl_zero(zeros_below))
                         : (w.last_non_word == SIZE_MAX ? 0 : w.last_non_word + 1);
    const std::uint64_t zeros_above = ~word & ~((std::uint64_t{2} << j) - 1);
    if (zeros_above == 0) {
      w.open = true;
      w.open_start = start;
      break;
    }
    const int end_bit = std::countr_zero(zeros_above);
    emit(start, offset + static_cast<std::size_t>(end_bit));
    probes &= ~((std::uint64_t{2} << end_bit) - 1);
  }
  if (~word != 0) w.last_non_word = offset + static_cast<std::size_t>(63 - std::countl_zero(~word));
  w.prev_word = word;
}

}  // namespace detail

// The same walk for a caller that classifies the text's 64-byte blocks
// itself for other ends: it hands over each block's masks, in order, and is
// called back with the runs that end in that block (and with the last block,
// the run still open at the end of the text). One classification of the
// text then serves both.
class WordRunBlocks {
 public:
  WordRunBlocks(ValidUtf8 text, std::size_t min_bytes);

  // The block of bytes [offset, offset + 64): `offset` is 0, 64, 128, … in
  // turn, up to the text's last block (another order ends the process).
  // `ascii_word` has bit k set when byte offset + k is an ASCII word
  // character ([0-9A-Za-z_]), `lead` when it is 0xC0 or above (the first
  // byte of a character outside ASCII); no bit is set at or past the end of
  // the text. Calls f(WordRun) for each run of at least `min_bytes` bytes.
  template <class F>
  [[gnu::always_inline]] void block(std::size_t offset, std::uint64_t ascii_word, std::uint64_t lead, F&& f) {
    if (offset != offset_ || offset >= text_.size()) std::abort();  // the caller's fault, not the text's
    offset_ += 64;
    const auto* const bytes = reinterpret_cast<const unsigned char*>(text_.data());
    const std::size_t n = text_.size();
    auto emit = [&](std::size_t start, std::size_t end) {
      if (end - start >= min_bytes_) f(WordRun{start, end});
    };
    if (min_bytes_ == 11) detail::walk_block<11>(state_, bytes, n, offset, ascii_word, lead, nullptr, bmp_, emit);
    else detail::walk_block<0>(state_, bytes, n, offset, ascii_word, lead, probe_ends_, bmp_, emit);
    if (offset_ >= n && state_.open) {
      emit(state_.open_start, n);
      state_.open = false;
    }
  }

 private:
  std::string_view text_;
  std::size_t min_bytes_;
  detail::FineDiK probe_ends_;
  const std::uint64_t* bmp_;  // the word characters of the first plane, one bit each
  std::size_t offset_ = 0;
  detail::WalkState state_;
};

// Calls f(WordRun) for each such run, left to right.
template <class F>
void for_each_word_run(ValidUtf8 text, std::size_t min_bytes, F&& f) {
  WordRunScanner scanner(text, min_bytes);
  WordRun buffer[256];
  while (const std::size_t got = scanner.next(buffer))
    for (std::size_t i = 0; i < got; ++i) f(buffer[i]);
}

// The same runs in one list.
std::vector<WordRun> word_runs(ValidUtf8 text, std::size_t min_bytes);
// The same made a chosen way.
std::vector<WordRun> word_runs_in(BlockSteps steps, ValidUtf8 text, std::size_t min_bytes);

// Whether every byte is ASCII.
bool is_ascii(std::string_view bytes);

}  // namespace karvelon::text
