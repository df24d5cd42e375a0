/*
 * Tests from_json and to_json through table-driven suites. ReadsMapping feeds each Readable text
 * to from_json and compares the entries in order. RefusesMapping expects each Unreadable text to
 * give a default crypto::DecryptionError. A last test fixes the exact text to_json writes and
 * reads a tricky mapping back. The accepted shapes are the object form, with members in any order
 * and extra members skipped, and a positional form: one outer array holding one list of two-string
 * arrays. Duplicate members, bad UTF-8, lone surrogates and trailing text are all refused with the
 * same error.
 */
#include <gtest/gtest.h>

#include <string>

#include "karvelon/pseudonymization/entity_mapping.hpp"

namespace karvelon::pseudonymization {
namespace {

const EntityMapping kTwo{{{"[CF_1]", "RSSMRA85T10A562S"}, {"[EMAIL_1]", "mario@example.it"}}};

struct Readable {
  const char* name;
  std::string text;
  EntityMapping expected;
};
// gtest prints only the case name instead of dumping the struct, so failure output stays short.
void PrintTo(const Readable& c, std::ostream* os) { *os << c.name; }


class ReadsMapping : public ::testing::TestWithParam<Readable> {};

TEST_P(ReadsMapping, GivesTheEntriesInOrder) {
  const auto mapping = from_json(GetParam().text);
  ASSERT_TRUE(mapping.has_value()) << GetParam().text;
  EXPECT_EQ(*mapping, GetParam().expected);
}

// The last lambda names each instance after its case, so every name must be unique and a valid
// test identifier.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReadsMapping,
    ::testing::Values(
        Readable{"object_form",
                 R"({"mappings":[{"placeholder":"[CF_1]","original_value":"RSSMRA85T10A562S"},)"
                 R"({"placeholder":"[EMAIL_1]","original_value":"mario@example.it"}]})",
                 kTwo},
        Readable{"members_in_any_order",
                 R"({"mappings":[{"original_value":"RSSMRA85T10A562S","placeholder":"[CF_1]"},)"
                 R"({"original_value":"mario@example.it","placeholder":"[EMAIL_1]"}]})",
                 kTwo},
        Readable{"no_entries", R"({"mappings":[]})", EntityMapping{}},
        Readable{"extra_members_skipped",
                 R"({"version":[1,{"a":null}],"mappings":[{"placeholder":"[CF_1]","x":{"y":[]},)"
                 R"("original_value":"RSSMRA85T10A562S"}],"mappings_extra":7})",
                 EntityMapping{{{"[CF_1]", "RSSMRA85T10A562S"}}}},
        Readable{"positional_form",
                 R"([[["[CF_1]","RSSMRA85T10A562S"],["[EMAIL_1]","mario@example.it"]]])", kTwo},
        Readable{"positional_entries_in_object",
                 R"({"mappings":[["[CF_1]","RSSMRA85T10A562S"],)"
                 R"({"placeholder":"[EMAIL_1]","original_value":"mario@example.it"}]})",
                 kTwo},
        Readable{"positional_empty", "[[]]", EntityMapping{}},
        Readable{"surrounding_whitespace", " \t\r\n{\"mappings\":[]}\n ", EntityMapping{}},
        Readable{"escapes_decoded",
                 R"({"mappings":[{"placeholder":"[N\u0041ME]","original_value":"caf\u00e8 \"x\"\n"}]})",
                 EntityMapping{{{"[NAME]", "caf\xC3\xA8 \"x\"\n"}}}},
        Readable{"empty_texts", R"({"mappings":[{"placeholder":"","original_value":""}]})",
                 EntityMapping{{{"", ""}}}}),
    [](const auto& p) { return std::string(p.param.name); });

struct Unreadable {
  const char* name;
  std::string text;
};
void PrintTo(const Unreadable& c, std::ostream* os) { *os << c.name; }


class RefusesMapping : public ::testing::TestWithParam<Unreadable> {};

// The expected value is the default-constructed error, the same one decrypt returns for a wrong
// key.
TEST_P(RefusesMapping, WithTheOneError) {
  EXPECT_EQ(from_json(GetParam().text), std::unexpected(crypto::DecryptionError{}))
      << GetParam().text;
}

// Duplicate members are refused even when identical or when the first is null. A positional
// mapping needs exactly one inner list, and each entry in it must be exactly two strings.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RefusesMapping,
    ::testing::Values(
        Unreadable{"empty_text", ""}, Unreadable{"not_json", "mappings"},
        Unreadable{"no_mappings", R"({"mapping":[]})"},
        Unreadable{"mappings_not_array", R"({"mappings":{}})"},
        Unreadable{"mappings_null", R"({"mappings":null})"},
        Unreadable{"mappings_twice", R"({"mappings":[],"mappings":[]})"},
        Unreadable{"mappings_twice_first_null", R"({"mappings":null,"mappings":[]})"},
        Unreadable{"entry_without_original", R"({"mappings":[{"placeholder":"[A]"}]})"},
        Unreadable{"entry_without_placeholder", R"({"mappings":[{"original_value":"a"}]})"},
        Unreadable{"placeholder_twice",
                   R"({"mappings":[{"placeholder":"[A]","placeholder":"[A]","original_value":"a"}]})"},
        Unreadable{"original_twice",
                   R"({"mappings":[{"placeholder":"[A]","original_value":"a","original_value":"b"}]})"},
        Unreadable{"placeholder_not_string",
                   R"({"mappings":[{"placeholder":1,"original_value":"a"}]})"},
        Unreadable{"original_null", R"({"mappings":[{"placeholder":"[A]","original_value":null}]})"},
        Unreadable{"entry_string", R"({"mappings":["[A]"]})"},
        Unreadable{"positional_entry_short", R"([[["[A]"]]])"},
        Unreadable{"positional_entry_long", R"([[["[A]","a","b"]]])"},
        Unreadable{"positional_entry_number", R"([[["[A]",1]]])"},
        Unreadable{"positional_mapping_empty", "[]"},
        Unreadable{"positional_mapping_two", "[[],[]]"},
        Unreadable{"positional_mapping_not_list", "[{}]"},
        Unreadable{"top_level_string", R"("mappings")"},
        Unreadable{"top_level_null", "null"},
        Unreadable{"trailing_value", R"({"mappings":[]} {})"},
        Unreadable{"trailing_garbage", R"({"mappings":[]}x)"},
        Unreadable{"not_utf8", "{\"mappings\":[{\"placeholder\":\"\xFF\",\"original_value\":\"a\"}]}"},
        Unreadable{"lone_surrogate",
                   R"({"mappings":[{"placeholder":"\ud800","original_value":"a"}]})"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(MappingJson, WritesTheObjectFormAndReadsItBack) {
  // Holds a quote, a line feed, a 0x1F control byte, a tab, an empty placeholder, a two-byte
  // character, a slash and DEL, all of which must survive writing and reading back.
  const EntityMapping tricky{{{"[A\"B]", "line\nbreak\x1F tab\t"}, {"", "caf\xC3\xA8 / \x7F"}}};
  // Output is compact, with placeholder before original_value and entries in list order.
  EXPECT_EQ(to_json(kTwo),
            R"({"mappings":[{"placeholder":"[CF_1]","original_value":"RSSMRA85T10A562S"},)"
            R"({"placeholder":"[EMAIL_1]","original_value":"mario@example.it"}]})");
  // An empty mapping still writes the mappings member, as an empty array.
  EXPECT_EQ(to_json(EntityMapping{}), R"({"mappings":[]})");
  const auto back = from_json(to_json(tricky));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, tricky);
}

}  // namespace
}  // namespace karvelon::pseudonymization
