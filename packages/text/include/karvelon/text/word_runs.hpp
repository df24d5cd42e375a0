// Maximal runs of word characters: the characters of WORD_CLASS, the class
// that \b looks at. A pattern made only of word-character items with \b on
// both sides can only match a whole run, so such patterns can be decided
// run by run in one pass over the text.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The same walk for a caller that classifies the text's 64-byte blocks
// itself for other ends: it hands over each block's masks, in order, and
// gets back the runs that end in that block (the run open at the end of the
// text with the last block). One classification of the text then serves
// both.
class WordRunBlocks {
 public:
  WordRunBlocks(ValidUtf8 text, std::size_t min_bytes);
  static constexpr std::size_t MAX_PER_BLOCK = WordRunScanner::MIN_BUFFER;

  // The block of bytes [offset, offset + 64): `offset` is 0, 64, 128, … in
  // turn, up to the text's last block (another order ends the process).
  // `ascii_word` has bit k set when byte offset + k is an ASCII word
  // character ([0-9A-Za-z_]), `lead` when it is 0xC0 or above (the first
  // byte of a character outside ASCII); no bit is set at or past the end of
  // the text. Writes the runs to `out`, returns how many.
  std::size_t block(std::size_t offset, std::uint64_t ascii_word, std::uint64_t lead,
                    std::span<WordRun, MAX_PER_BLOCK> out);

 private:
  std::string_view text_;
  std::size_t min_bytes_;
  const void* bmp_;  // the word characters of the first plane, looked up once
  std::size_t offset_ = 0;
  std::uint64_t carry_word_ = 0;
  std::uint64_t prev_word_ = 0;
  std::size_t last_non_word_ = SIZE_MAX;
  bool open_ = false;
  std::size_t open_start_ = 0;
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
