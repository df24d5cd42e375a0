#include <gtest/gtest.h>

#include <string>

#include "karvelon/pseudonymization/entity_mapping.hpp"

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

}  // namespace
}  // namespace karvelon::pseudonymization
