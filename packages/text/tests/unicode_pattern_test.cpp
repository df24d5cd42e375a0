/*
 * Checks that unicode_pattern rewrites "\s", "\d", "\b" and class contents so that a compiled
 * Regex follows Unicode meanings. ICU's White_Space is the reference for every code point. Further
 * cases give patterns with the expected byte offsets. The NOT_WORD_BEFORE and NOT_WORD_AFTER
 * pieces must match as "\b" does around word items.
 */
#include "karvelon/text/unicode_pattern.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <string>
#include <vector>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::text {
namespace {

std::string utf8_of(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

TEST(UnicodePattern, WhiteSpaceClassIsIcuWhiteSpace) {
  const auto outside = Regex::compile_or_die(unicode_pattern("\\s"));
  const auto inside = Regex::compile_or_die(unicode_pattern("[\\s\\-]"));
  // Surrogates are skipped because they have no UTF-8 form.
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const bool ws = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
    const std::string s = utf8_of(c);
    ASSERT_EQ(outside.matches_whole(s), ws) << static_cast<std::uint32_t>(c);
    // Inside a class "\s" keeps its meaning and sits beside '-'.
    ASSERT_EQ(inside.matches_whole(s), ws || c == U'-') << static_cast<std::uint32_t>(c);
  }
}

struct Caso {
  std::string pattern;
  std::string text;
  std::vector<Match> expected;
};

class UnicodeMeaning : public ::testing::TestWithParam<Caso> {};

TEST_P(UnicodeMeaning, Matches) {
  const auto& c = GetParam();
  const auto re = Regex::compile_or_die(unicode_pattern(c.pattern));
  std::vector<Match> got;
  for (const Match& m : re.matches(c.text)) got.push_back(m);
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, UnicodeMeaning,
    ::testing::Values(
        // \d: any script's decimal digits, nothing else numeric.
        Caso{"\\d+", "a\u0663\u0664 \u00B2 \u2167 ９", {{1, 5}, {13, 16}}},
        // \b: accented letters, marks, joiners and connectors are word characters.
        Caso{"\\bab\\b", "xab ab éab ab_ ab\u0301 ab\u200D ab-", {{4, 6}, {27, 29}}},
        Caso{"\\b\\d{5}\\b", "00185 ٠١٢٣٤ 123456 a12345", {{0, 5}, {6, 16}}},
        // \s inside and outside a class; U+180E is not white space.
        Caso{"a\\sb", "a\u00A0b a\u180Eb a\u3000b", {{0, 4}, {11, 16}}},
        Caso{"a[\\s\\-]b", "a-b a\tb a_b", {{0, 3}, {4, 7}}},
        // Brackets: a ] first in a class is a member, \b in a class stays.
        Caso{"[]\\d]+", "x]1]", {{1, 4}}}));

TEST(UnicodePattern, LookAroundFormsMeanTheBoundaryBesideWordItems) {
  const auto plain = Regex::compile_or_die(unicode_pattern("\\b[A-Z]{3}\\b"));
  const auto fast = Regex::compile_or_die(std::string(NOT_WORD_BEFORE) + "[A-Z]{3}" +
                                          std::string(NOT_WORD_AFTER));
  // Texts include a letter before a match, a longer run, a following underscore, a combining mark
  // and hyphens.
  for (const std::string text : {"ABC", "xABC ABC", "ÉABC ABCD ABC_ ABC\u0301 ABC", "1ABC-ABC-"}) {
    std::vector<Match> a, b;
    for (const Match& m : plain.matches(text)) a.push_back(m);
    for (const Match& m : fast.matches(text)) b.push_back(m);
    EXPECT_EQ(a, b) << text;
  }
}

}  // namespace
}  // namespace karvelon::text
