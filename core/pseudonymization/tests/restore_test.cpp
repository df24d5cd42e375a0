#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

#include "karvelon/pseudonymization/entity_mapping.hpp"
#include "restore_forms.hpp"

namespace karvelon::pseudonymization {
namespace {

struct Case {
  const char* name;
  std::string text;
  EntityMapping mapping;
  std::string expected;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }


class Restore : public ::testing::TestWithParam<Case> {};

TEST_P(Restore, AppliesTheEntriesInListOrder) {
  EXPECT_EQ(restore(GetParam().text, GetParam().mapping), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Restore,
    ::testing::Values(
        Case{"no_entries", "Gentile [NOME_1],", {}, "Gentile [NOME_1],"},
        Case{"every_occurrence",
             "[CF_1] e ancora [CF_1]; [EMAIL_1]",
             {{{"[CF_1]", "RSSMRA85T10A562S"}, {"[EMAIL_1]", "a@b.it"}}},
             "RSSMRA85T10A562S e ancora RSSMRA85T10A562S; a@b.it"},
        Case{"absent_placeholder", "nulla da fare", {{{"[X]", "y"}}}, "nulla da fare"},
        Case{"chain_forward", "uno A due", {{{"A", "B"}, {"B", "C"}}}, "uno C due"},
        Case{"chain_reverse", "uno A due", {{{"B", "C"}, {"A", "B"}}}, "uno B due"},
        Case{"inserted_value_not_searched_again", "A", {{{"A", "AA"}}}, "AA"},
        Case{"left_to_right_non_overlapping", "aaaaa", {{{"aa", "x"}}}, "xxa"},
        Case{"prefix_placeholder_first", "[N_1] [N_10]", {{{"[N_1", "Anna"}, {"[N_10]", "Bea"}}},
             "Anna] Anna0]"},
        Case{"longer_placeholder_first", "[N_1] [N_10]",
             {{{"[N_10]", "Bea"}, {"[N_1]", "Anna"}}}, "Anna Bea"},
        Case{"empty_placeholder_ascii", "abc", {{{"", "-"}}}, "-a-b-c-"},
        Case{"empty_placeholder_empty_text", "", {{{"", "xy"}}}, "xy"},
        // Three characters, seven bytes: the value goes in four times, never
        // inside a character.
        Case{"empty_placeholder_characters", "\xC3\xA8\xE3\x80\x80z", {{{"", "|"}}},
             "|\xC3\xA8|\xE3\x80\x80|z|"},
        Case{"empty_placeholder_then_entry", "ab", {{{"", "X"}, {"X", "y"}}}, "yayby"},
        // Each entry works on what the entries before it left, so the growth
        // compounds (an entry list can make its text grow geometrically).
        Case{"empty_placeholders_compound", "x", {{{"", "ab"}, {"", "-"}}}, "-a-b-x-a-b-"},
        Case{"value_holding_the_next_placeholder", "]", {{{"]", "]]"}, {"]", "]]"}}}, "]]]]"},
        Case{"empty_value", "a[X]b[X]", {{{"[X]", ""}}}, "ab"},
        Case{"multibyte_placeholder", "città [CITTÀ_1].", {{{"[CITTÀ_1]", "Forlì"}}},
             "città Forlì."}),
    [](const auto& p) { return std::string(p.param.name); });

// Every case above through both forms: the one-pass form, where it applies,
// gives the sequential answer.
TEST_P(Restore, OnePassFormAgreesWhereItApplies) {
  const auto fast = restore_bracketed(GetParam().text, GetParam().mapping);
  if (fast) {
    EXPECT_EQ(*fast, GetParam().expected);
  }
  EXPECT_EQ(restore_sequential(GetParam().text, GetParam().mapping), GetParam().expected);
}

TEST(RestoreForms, OnePassFormDeclinesWhatItCannotAnswer) {
  const EntityMapping tokens{{{"[X]", "v"}, {"[aVb]", "w"}}};
  EXPECT_FALSE(restore_bracketed("[a[X]b]", tokens));  // "[" then "[" in the text
  EXPECT_TRUE(restore_bracketed("[a] [X] b]", tokens));
  EXPECT_FALSE(restore_bracketed("x", {{{"[X]", "[Y]"}}}));  // a value with a bracket
  EXPECT_FALSE(restore_bracketed("x", {{{"X", "y"}}}));      // not bracketed
  EXPECT_FALSE(restore_bracketed("x", {{{"", "y"}}}));
  EXPECT_FALSE(restore_bracketed("x", {{{"[a]b]", "y"}}}));  // a bracket inside
}

// Random texts and mappings built from a few pieces that meet and overlap
// (bracketed placeholders, stray brackets, values holding placeholders):
// whenever the one-pass form answers, its answer is the sequential one.
TEST(RestoreForms, RandomisedOnePassEqualsSequential) {
  constexpr std::array<std::string_view, 10> TEXT_PIECES = {
      "[", "]", "A", "x", "\xC3\xA8", " ", "[A]", "[B]", "[AB]", "[A]]"};
  constexpr std::array<std::string_view, 9> PLACEHOLDERS = {"[A]", "[B]", "[AB]", "[x]", "[]",
                                                            "[A]", "[A",  "A",    ""};
  constexpr std::array<std::string_view, 9> VALUES = {"",   "v",  "\xC3\xA8", "A", " x ",
                                                      "[B]", "]", "[",          "vv"};
  std::mt19937 random(20240611);
  auto pick = [&random](const auto& pieces, std::size_t limit) {
    return pieces[std::uniform_int_distribution<std::size_t>(0, limit - 1)(random)];
  };
  int answered = 0;
  constexpr int ROUNDS = 20000;
  for (int round = 0; round < ROUNDS; ++round) {
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(0, 12)(random);
    for (int i = 0; i < pieces; ++i) text += pick(TEXT_PIECES, TEXT_PIECES.size());
    EntityMapping mapping;
    const int entries = std::uniform_int_distribution<int>(0, 4)(random);
    // Most rounds draw only well-formed entries, so the one-pass form is
    // exercised; the others mix in every kind.
    const bool well_formed = round % 4 != 0;
    for (int i = 0; i < entries; ++i) {
      mapping.mappings.push_back(
          {std::string(pick(PLACEHOLDERS, well_formed ? 5 : PLACEHOLDERS.size())),
           std::string(pick(VALUES, well_formed ? 5 : VALUES.size()))});
    }
    const std::string expected = restore_sequential(text, mapping);
    if (const auto fast = restore_bracketed(text, mapping)) {
      ++answered;
      ASSERT_EQ(*fast, expected) << "text \"" << text << "\", round " << round;
    }
    ASSERT_EQ(restore(text, mapping), expected) << "text \"" << text << "\", round " << round;
  }
  // Both forms took part.
  EXPECT_GT(answered, ROUNDS / 4);
  EXPECT_LT(answered, ROUNDS);
}

}  // namespace
}  // namespace karvelon::pseudonymization
