#include "karvelon/text/word_runs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/utf8.hpp"
#include "karvelon/text/unicode_pattern.hpp"

namespace karvelon::text {
namespace {

std::string utf8_of(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

// The ranges embedded at build time answer in this build; the test below then
// holds them to PCRE2 on every code point.
TEST(WordCharacter, RangesMadeAtBuildTimeAnswer) { EXPECT_TRUE(word_class_from_build()); }

TEST(WordCharacter, SameAsTheClassOnEveryCodePoint) {
  const auto cls = Regex::compile_or_die(WORD_CLASS);
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    ASSERT_EQ(is_word_character(c), cls.matches_whole(utf8_of(c))) << static_cast<unsigned>(c);
  }
}

std::vector<Match> runs_of(std::string_view text, std::size_t min_bytes) {
  std::vector<Match> out;
  for (const WordRun& r : word_runs(*ValidUtf8::check(text), min_bytes)) out.push_back({r.start, r.end});
  return out;
}

TEST(WordRuns, SameAsMatchingTheClassRepeated) {
  const auto re = Regex::compile_or_die(std::string(WORD_CLASS) + "+");
  const std::vector<std::string> pezzi = {"a", "Z", "0", "_", " ", "-", "é", "\u0301", "\u200D", "\u203F",
                                          "\u00B2", "\u0663", "\u3000", "\U0001D400", "\U0001F600", "\n", "."};
  std::mt19937 rng(5);
  for (int giro = 0; giro < 6000; ++giro) {
    // Long enough texts to cross several 64-byte blocks, with characters
    // of every length astride block edges.
    std::string t;
    const int n = std::uniform_int_distribution<>(0, 120)(rng);
    const std::size_t lunghi = std::uniform_int_distribution<std::size_t>(1, rng() % 2 ? 8 : 140)(rng);
    for (int i = 0; i < n; ++i) {
      const auto& p = pezzi[std::uniform_int_distribution<std::size_t>(0, pezzi.size() - 1)(rng)];
      t += rng() % 4 == 0 ? std::string(lunghi, static_cast<unsigned char>(p[0]) < 0x80 ? p[0] : 'a') : p;
    }
    const std::size_t min_bytes = std::uniform_int_distribution<std::size_t>(0, rng() % 2 ? 12 : 150)(rng);
    std::vector<Match> expected;
    for (const Match& m : re.matches(t))
      if (m.end - m.start >= std::max<std::size_t>(min_bytes, 1)) expected.push_back(m);
    ASSERT_EQ(runs_of(t, min_bytes), expected) << t << " min " << min_bytes;
  }
}

// The walk fed block by block with masks made here one byte at a time, as a
// caller that classifies the text for its own ends would.
std::vector<WordRun> runs_fed_by_blocks(std::string_view t, std::size_t min_bytes) {
  WordRunBlocks blocks(*ValidUtf8::check(t), min_bytes);
  std::vector<WordRun> got;
  for (std::size_t offset = 0; offset < t.size(); offset += 64) {
    std::uint64_t ascii_word = 0, lead = 0;
    for (std::size_t k = 0; k < 64 && offset + k < t.size(); ++k) {
      const auto b = static_cast<unsigned char>(t[offset + k]);
      if (b == '_' || (b >= '0' && b <= '9') || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'))
        ascii_word |= std::uint64_t{1} << k;
      if (b >= 0xC0) lead |= std::uint64_t{1} << k;
    }
    blocks.block(offset, ascii_word, lead, [&](const WordRun& r) { got.push_back(r); });
  }
  return got;
}

// Every way of classifying a block the processor has, and the walk fed
// masks from outside, against the pattern, with the minimum 11 (whose probe is built in) as often as any other.
TEST(WordRuns, EveryWayOfClassifyingSameAsThePattern) {
  const auto re = Regex::compile_or_die(std::string(WORD_CLASS) + "+");
  const std::vector<std::string> pezzi = {"a", "Z", "0", "_", " ", "-", "\u00E9", "\u0301", "\u200D", "\u203F", "@",
                                          "\u00B2", "\u0663", "\u3000", "\U0001D400", "\U0001F600", "\n", ".", "\x7F"};
  const auto& modi = ALL_BLOCK_STEPS;
  std::size_t provati = 0;
  for (BlockSteps m : modi) provati += block_steps_available(m);
  EXPECT_GE(provati, 1u);
  std::mt19937 rng(17);
  std::size_t trovate = 0;
  for (int giro = 0; giro < 6000; ++giro) {
    std::string t;
    const int n = std::uniform_int_distribution<>(0, 150)(rng);
    for (int i = 0; i < n; ++i) {
      const auto& p = pezzi[std::uniform_int_distribution<std::size_t>(0, pezzi.size() - 1)(rng)];
      // Runs of 9 to 13 ASCII word bytes, around the minimum 11.
      t += rng() % 5 == 0 ? std::string(9 + rng() % 5, "aZ0_"[rng() % 4]) : p;
    }
    const std::size_t min_bytes = rng() % 2 ? 11 : std::uniform_int_distribution<std::size_t>(0, 70)(rng);
    std::vector<WordRun> expected;
    for (const Match& m : re.matches(t))
      if (m.end - m.start >= std::max<std::size_t>(min_bytes, 1)) expected.push_back({m.start, m.end});
    for (BlockSteps m : modi) {
      if (!block_steps_available(m)) continue;
      ASSERT_EQ(word_runs_in(m, *ValidUtf8::check(t), min_bytes), expected)
          << static_cast<int>(m) << " " << t << " min " << min_bytes;
    }
    ASSERT_EQ(runs_fed_by_blocks(t, min_bytes), expected) << "fed " << t << " min " << min_bytes;
    trovate += expected.size();
  }
  EXPECT_GT(trovate, 20'000u);
}

// Thousands of runs: the scanner hands them out over many calls, with the
// smallest buffer it accepts.
// The ends of k word bytes in a row, the 64-bit form (told how many word
// bytes precede the block) against the 128-bit one (given the block before),
// for every k: random masks with long stretches of ones on both sides of the
// block edge, and masks made only of ones or of one stretch of them.
TEST(WordRuns, KWordBytesEndIn64BitsSameAsIn128) {
  std::mt19937_64 rng(64);
  auto maschera = [&rng]() -> std::uint64_t {
    switch (rng() % 5) {
      case 0: return rng();
      case 1: return rng() | rng() | rng();
      case 2: return ~std::uint64_t{0};
      case 3: return ~std::uint64_t{0} << (rng() % 64);
      default: return ~std::uint64_t{0} >> (rng() % 64);
    }
  };
  std::size_t diverse = 0;
  auto confronta = [&](std::size_t k, std::uint64_t prev, std::uint64_t cur, std::uint64_t a64, std::uint64_t a128) {
    if (a64 != a128 && diverse++ == 0) ADD_FAILURE() << "k " << k << " prev " << prev << " cur " << cur;
  };
  auto per_ogni_k = [&]<std::size_t... K>(std::index_sequence<K...>) {
    for (int giro = 0; giro < 20000; ++giro) {
      const std::uint64_t prev = maschera(), cur = maschera();
      // A block before made only of word bytes may follow more of them.
      const std::size_t prima = prev == ~std::uint64_t{0} ? 64 + rng() % 100
                                                          : static_cast<std::size_t>(std::countl_one(prev));
      (confronta(K + 1, prev, cur, detail::k_word_bytes_end_after<K + 1>(prima, cur),
                 detail::k_word_bytes_end<K + 1>(prev, cur)),
       ...);
    }
  };
  per_ogni_k(std::make_index_sequence<64>{});
  EXPECT_EQ(diverse, 0u);
}

// The eight-bytes-a-step test against one byte at a time, a byte from 0x80
// up (or none) at every place of texts of every length around the steps.
TEST(IsAscii, SameAsOneByteAtATime) {
  std::mt19937 rng(8);
  for (int giro = 0; giro < 20000; ++giro) {
    std::string t(std::uniform_int_distribution<std::size_t>(0, 40)(rng), 'a');
    for (char& c : t) c = static_cast<char>(rng() % 0x80);
    if (!t.empty() && rng() % 2 == 0)
      t[rng() % t.size()] = static_cast<char>(0x80 + rng() % 0x80);
    const bool atteso = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    ASSERT_EQ(is_ascii(t), atteso) << giro;
  }
}

TEST(WordRuns, ManyRunsThroughASmallBuffer) {
  std::string t;
  for (int i = 0; i < 3000; ++i) t += (i % 7 == 0 ? "\u00E8x " : i % 5 == 0 ? "abcdefghijkl-" : "a ");
  const auto valid = *ValidUtf8::check(t);
  for (std::size_t min_bytes : {1u, 2u, 12u}) {
    WordRunScanner scanner(valid, min_bytes);
    std::vector<WordRun> buffer(WordRunScanner::MIN_BUFFER);
    std::vector<WordRun> got;
    while (const std::size_t n = scanner.next(buffer)) got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    std::vector<WordRun> expected;
    const auto re = Regex::compile_or_die(std::string(WORD_CLASS) + "+");
    for (const Match& m : re.matches(valid))
      if (m.end - m.start >= min_bytes) expected.push_back({m.start, m.end});
    EXPECT_EQ(got, expected) << min_bytes;
    EXPECT_GT(got.size(), min_bytes == 1 ? 2000u : 300u);
  }
}

}  // namespace
}  // namespace karvelon::text
