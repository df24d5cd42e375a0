/*
 * Checks Regex against fixed expectations and against itself: compile errors, byte offsets of
 * successive matches, leftmost-first alternation, how empty matches advance, searches from an
 * offset that still see earlier text, whole-text matching, the refusal of text that is not UTF-8,
 * and one compiled pattern shared by threads. The last tests draw random texts from fixed seeds,
 * so any failure repeats. They require find, matches().next() and RepeatedSearch to give the same
 * first match from any start.
 */
#include "karvelon/text/regex.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace karvelon::text {
namespace {

// Gathers every match from `from` onward so that expectations compare as whole vectors; a later
// test checks that this range walk equals calling next() until it is empty.
std::vector<Match> all(const Regex& re, std::string_view text, std::size_t from = 0) {
  std::vector<Match> out;
  for (const Match& m : re.matches(text, from)) out.push_back(m);
  return out;
}

TEST(Regex, CompileErrorCarriesMessage) {
  auto re = Regex::compile("a(b");
  ASSERT_FALSE(re.has_value());
  // The group left open in "a(b" must fail to compile, and the error text must mention an offset.
  EXPECT_NE(re.error().find("offset"), std::string::npos);
}

TEST(Regex, SuccessiveMatchesWithByteOffsets) {
  // Offsets count bytes: "è" takes 0-1, so "12" is {2,4}; the space and "€" take 4-7, so "345" is
  // {8,11}; after one more space "6" is {12,13}.
  const auto re = Regex::compile_or_die("[0-9]+");
  // "è" is two bytes, "€" three.
  EXPECT_EQ(all(re, "è12 €345 6"), (std::vector<Match>{{2, 4}, {8, 11}, {12, 13}}));
  // Empty text, or text without a digit, yields no matches rather than an error.
  EXPECT_TRUE(all(re, "").empty());
  EXPECT_TRUE(all(re, "nessuna cifra").empty());
}

TEST(Regex, LeftmostFirstAlternation) {
  const auto re = Regex::compile_or_die("ab|abcd");
  // Alternatives are tried in order, so "ab" ends the match at 2 even though "abcd" would match
  // more.
  EXPECT_EQ(all(re, "abcd"), (std::vector<Match>{{0, 2}}));
}

TEST(Regex, EmptyMatchesMoveOnByOneCharacter) {
  const auto re = Regex::compile_or_die("a*");
  // In "baa": empty at 0 before 'b', then "aa" as {1,3}, then one more empty match at the end, 3.
  EXPECT_EQ(all(re, "baa"), (std::vector<Match>{{0, 0}, {1, 3}, {3, 3}}));
  // The step after an empty match is a whole character, never inside one.
  EXPECT_EQ(all(re, "\xC3\xA8"), (std::vector<Match>{{0, 0}, {2, 2}}));
}

TEST(Regex, SearchFromOffsetStillSeesTextBefore) {
  const auto re = Regex::compile_or_die("(?<![a-z0-9])[0-9]+");
  // From 1, "12" is refused because the lookbehind still sees 'x' before it and '1' before "2", so
  // the first match is "34" at {4,6}.
  EXPECT_EQ(all(re, "x12 34", 1), (std::vector<Match>{{4, 6}}));
  EXPECT_EQ(re.find("x12 34", 1), (Match{4, 6}));
  EXPECT_FALSE(re.find("x12", 1).has_value());
  // A start beyond the text gives nothing, not a failure.
  EXPECT_TRUE(all(re, "12", 3).empty());  // offset past the end
}

TEST(Regex, WholeMatchNeedsBothEnds) {
  const auto re = Regex::compile_or_die("[A-Z]{3}|[A-Z]{3}[0-9]");
  EXPECT_TRUE(re.matches_whole("ABC"));
  // matches_whole must fall back to the second alternative when the first stops short of the end.
  EXPECT_TRUE(re.matches_whole("ABC1"));  // the second alternative is tried
  EXPECT_FALSE(re.matches_whole("ABC12"));
  EXPECT_FALSE(re.matches_whole("xABC"));
  EXPECT_FALSE(re.matches_whole(""));
  const auto anchored = Regex::compile_or_die("^[A-Z]+$");
  EXPECT_FALSE(anchored.matches_whole("ABC\n"));  // $ is the end of the text only
  // find agrees: "$" does not match before a final newline.
  EXPECT_FALSE(anchored.find("ABC\n").has_value());
}

TEST(Regex, TextThatIsNotUtf8HasNoMatches) {
  const auto re = Regex::compile_or_die("[0-9]+");
  // One bad byte anywhere refuses the whole text, even the digits before it.
  EXPECT_TRUE(all(re, "12\xFF" "34").empty());
  EXPECT_FALSE(re.matches_whole("1\xC3"));
  const auto checked = ValidUtf8::check("12 34");
  ASSERT_TRUE(checked.has_value());
  // Text already checked as UTF-8 is searched from an offset like any other.
  EXPECT_EQ(re.find(*checked, 2), (Match{3, 5}));
  EXPECT_FALSE(ValidUtf8::check("\xED\xA0\x80").has_value());
}

TEST(Regex, UnicodeModeReadsCharactersNotBytes) {
  const auto re = Regex::compile_or_die("^.{2}$");
  // "." reads characters, so five bytes make two.
  EXPECT_TRUE(re.matches_whole("è€"));
  const auto letters = Regex::compile_or_die("\\p{L}+");
  // "à" is two bytes, so "àb" spans {1,4}.
  EXPECT_EQ(all(letters, "1àb2"), (std::vector<Match>{{1, 4}}));
}

TEST(Regex, OnePatternSearchedFromManyThreads) {
  const auto re = Regex::compile_or_die("[a-z]+@[a-z]+\\.it");
  std::string text;
  std::vector<Match> expected;
  for (int i = 0; i < 2000; ++i) {
    text += "-- mario" + std::to_string(i % 10);
    expected.push_back({text.size(), text.size() + 10});
    text += "x@posta.it ";
  }
  std::vector<std::vector<Match>> seen(4);
  std::vector<std::thread> threads;
  // Each thread writes only its own element of `seen` while sharing the const pattern.
  for (auto& s : seen) threads.emplace_back([&] { s = all(re, text); });
  for (auto& t : threads) t.join();
  for (const auto& s : seen) EXPECT_EQ(s, expected);
}

TEST(Regex, NextAndRangeWalkTheSameMatches) {
  const auto re = Regex::compile_or_die("[0-9]");
  auto ms = re.matches("1a2b3");
  std::vector<Match> by_next;
  while (auto m = ms.next()) by_next.push_back(*m);
  EXPECT_EQ(by_next, all(re, "1a2b3"));
  EXPECT_EQ(by_next.size(), 3u);
}

// find runs one search; it gives the first match of the iteration from the
// same place, including empty matches, places past the end and text that is
// not UTF-8.
TEST(Regex, FindIsTheFirstOfTheMatches) {
  // "\xFF" makes some texts invalid, and "\xC3\xA8" puts two-byte characters among the ASCII
  // pieces.
  const std::vector<std::string> pezzi = {"a", "b", "1", "22", " ", "\n", "\xC3\xA8", "\xFF", "ab1"};
  std::vector<Regex> patterns;
  // "\G" ties a match to the search start and "(?<=a)" looks before it, so both depend on `from`.
  for (const char* p : {"[0-9]+", "a*", "\\Gb|(?<=a)1", "(a)(b)?\\d"}) patterns.push_back(Regex::compile_or_die(p));
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20'000; ++i) {
    std::string t;
    for (std::size_t k = rng() % 8; k-- > 0;) t += pezzi[rng() % pezzi.size()];
    // `from` reaches t.size() + 1, one past the end.
    const std::size_t from = rng() % (t.size() + 2);
    for (const Regex& re : patterns) {
      ASSERT_EQ(re.find(t, from), re.matches(t, from).next()) << t << " @" << from;
      if (const auto valido = ValidUtf8::check(t)) {
        ASSERT_EQ(re.find(*valido, from), re.matches(*valido, from).next()) << t << " @" << from;
      }
    }
  }
}

// A repeated search gives what find gives, whatever the places before.
TEST(Regex, RepeatedSearchEqualsFind) {
  // "\xFF" is left out so that every text is valid, which the assertion below relies on.
  const std::vector<std::string> pezzi = {"a", "b", "1", "22", " ", "\n", "\xC3\xA8", "ab1"};
  std::vector<Regex> patterns;
  for (const char* p : {"[0-9]+", "a*", "\\Gb|(?<=a)1", "(a)(b)?\\d"}) patterns.push_back(Regex::compile_or_die(p));
  std::mt19937_64 rng(11);
  for (int i = 0; i < 5'000; ++i) {
    std::string t;
    for (std::size_t k = rng() % 10; k-- > 0;) t += pezzi[rng() % pezzi.size()];
    const auto valido = ValidUtf8::check(t);
    ASSERT_TRUE(valido.has_value());
    for (const Regex& re : patterns) {
      // One RepeatedSearch is reused for six random starts, in any order, and each must equal a
      // fresh find.
      RepeatedSearch ricerca(re);
      for (int k = 0; k < 6; ++k) {
        const std::size_t from = rng() % (t.size() + 2);
        ASSERT_EQ(ricerca.find(*valido, from), re.find(*valido, from)) << t << " @" << from;
      }
    }
  }
}

}  // namespace
}  // namespace karvelon::text
