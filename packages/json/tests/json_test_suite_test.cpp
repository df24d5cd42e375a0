// Every file of the JSON parsing test suite: y_ files must be read, n_ files
// refused, and each i_ file (left open by RFC 8259) gets the outcome listed
// below, which follows from this reader's rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

#include "karvelon/json/reader.hpp"

namespace {

namespace fs = std::filesystem;
using karvelon::json::parse;

const fs::path kSuiteDir = KARVELON_JSON_SUITE_DIR;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// true: accepted, false: refused.
const std::map<std::string, bool>& implementation_defined_outcomes() {
  static const std::map<std::string, bool> outcomes = {
      // Numbers are kept as lexemes, so no size or precision is out of range.
      {"i_number_double_huge_neg_exp.json", true},
      {"i_number_huge_exp.json", true},
      {"i_number_neg_int_huge_exp.json", true},
      {"i_number_pos_double_huge_exp.json", true},
      {"i_number_real_neg_overflow.json", true},
      {"i_number_real_pos_overflow.json", true},
      {"i_number_real_underflow.json", true},
      {"i_number_too_big_neg_int.json", true},
      {"i_number_too_big_pos_int.json", true},
      {"i_number_very_big_negative_int.json", true},
      // Escapes that give no Unicode scalar value are refused, in keys too.
      {"i_object_key_lone_2nd_surrogate.json", false},
      {"i_string_1st_surrogate_but_2nd_missing.json", false},
      {"i_string_1st_valid_surrogate_2nd_invalid.json", false},
      {"i_string_incomplete_surrogate_and_escape_valid.json", false},
      {"i_string_incomplete_surrogate_pair.json", false},
      {"i_string_incomplete_surrogates_escape_valid.json", false},
      {"i_string_invalid_lonely_surrogate.json", false},
      {"i_string_invalid_surrogate.json", false},
      {"i_string_inverted_surrogates_U+1D11E.json", false},
      {"i_string_lone_second_surrogate.json", false},
      // The input must be UTF-8.
      {"i_string_UTF-16LE_with_BOM.json", false},
      {"i_string_UTF-8_invalid_sequence.json", false},
      {"i_string_UTF8_surrogate_U+D800.json", false},
      {"i_string_invalid_utf-8.json", false},
      {"i_string_iso_latin_1.json", false},
      {"i_string_lone_utf8_continuation_byte.json", false},
      {"i_string_not_in_unicode_range.json", false},
      {"i_string_overlong_sequence_2_bytes.json", false},
      {"i_string_overlong_sequence_6_bytes.json", false},
      {"i_string_overlong_sequence_6_bytes_null.json", false},
      {"i_string_truncated-utf-8.json", false},
      {"i_string_utf16BE_no_BOM.json", false},
      {"i_string_utf16LE_no_BOM.json", false},
      // Nesting of 128 levels or more is refused.
      {"i_structure_500_nested_arrays.json", false},
      // A byte-order mark is not whitespace.
      {"i_structure_UTF-8_BOM_empty_object.json", false},
  };
  return outcomes;
}

TEST(JsonTestSuite, EveryFileGetsItsOutcome) {
  ASSERT_TRUE(fs::is_directory(kSuiteDir)) << kSuiteDir;
  const auto& listed = implementation_defined_outcomes();
  std::set<std::string> seen_listed;
  int accepted = 0;
  int refused = 0;
  for (const auto& entry : fs::directory_iterator(kSuiteDir)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".json")) continue;
    const bool ok = parse(read_file(entry.path())).has_value();
    (ok ? accepted : refused)++;
    if (name.starts_with("y_")) {
      EXPECT_TRUE(ok) << name << " must be accepted";
    } else if (name.starts_with("n_")) {
      EXPECT_FALSE(ok) << name << " must be refused";
    } else if (name.starts_with("i_")) {
      const auto it = listed.find(name);
      if (it == listed.end()) {
        ADD_FAILURE() << name << " is missing from the table of i_ outcomes";
        continue;
      }
      seen_listed.insert(name);
      EXPECT_EQ(ok, it->second) << name;
    } else {
      ADD_FAILURE() << "unexpected file " << name;
    }
  }
  for (const auto& [name, outcome] : listed) {
    EXPECT_TRUE(seen_listed.contains(name)) << name << " is listed but not in the suite";
  }
  // The suite holds both kinds; an empty or unreadable directory must not pass.
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
