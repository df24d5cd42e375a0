// The reader's strict rules, case by case.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "karvelon/json/reader.hpp"

namespace {

using karvelon::json::Kind;
using karvelon::json::MAX_DEPTH;
using karvelon::json::parse;
using karvelon::json::Value;

// nested_arrays(3) is "[[[]]]": n arrays with the innermost empty.
std::string nested_arrays(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// nested_objects(2) is {"k":{"k":0}}: n objects with the innermost holding 0.
std::string nested_objects(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "{\"k\":";
  text += "0";
  text += std::string(depth, '}');
  return text;
}

// Alternates arrays and objects: [{"k":[{"k":...}]}].
std::string nested_mixed(std::size_t depth) {
  // Even levels open an array and odd levels an object with key k. The closers are prepended, so
  // they come out in reverse: nested_mixed(3) is [{"k":[1]}].
  std::string open, close;
  for (std::size_t i = 0; i < depth; ++i) {
    if (i % 2 == 0) {
      open += "[";
      close.insert(0, "]");
    } else {
      open += "{\"k\":";
      close.insert(0, "}");
    }
  }
  return open + "1" + close;
}

struct AcceptCase {
  std::string name;
  std::string text;
  bool accepted;
};

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

class Acceptance : public ::testing::TestWithParam<AcceptCase> {};

// Checks only accept or refuse; the reason is printed when a case fails.
TEST_P(Acceptance, FollowsTheRules) {
  const auto& c = GetParam();
  const auto result = parse(c.text);
  EXPECT_EQ(result.has_value(), c.accepted)
      << (result ? std::string("accepted") : "refused: " + result.error().reason);
}

// The outermost value is depth 1. 127 levels of any mix are accepted and 128 are refused, also
// when the deep part sits inside an object member. The last case ties MAX_DEPTH to the deepest
// accepted nesting.
std::vector<AcceptCase> depth_cases() {
  return {
      {"arrays_127", nested_arrays(127), true},
      {"arrays_128", nested_arrays(128), false},
      {"objects_127", nested_objects(127), true},
      {"objects_128", nested_objects(128), false},
      {"mixed_127", nested_mixed(127), true},
      {"mixed_128", nested_mixed(128), false},
      {"deep_inside_a_member_128", "{\"skip\":" + nested_arrays(127) + ",\"a\":1}", false},
      {"deep_inside_a_member_127", "{\"skip\":" + nested_arrays(126) + ",\"a\":1}", true},
      {"depth_limit_matches_constant", nested_arrays(MAX_DEPTH), true},
  };
}
INSTANTIATE_TEST_SUITE_P(Depth, Acceptance, ::testing::ValuesIn(depth_cases()),
                         [](const auto& p) { return p.param.name; });

// The big inputs are built by the tests that read them, not at registration
// (every process of the suite registers every case).
TEST(Depth, TenMillionOpenBracketsAreRefused) {
  // Unclosed and far too deep. The input is ten megabytes, and it must be refused whatever the
  // reason.
  EXPECT_FALSE(parse(std::string(10'000'000, '[')).has_value());
}

TEST(Depth, AMillionOpenObjectsAreRefused) {
  // A million open objects, with no value or closing brace after the last colon.
  std::string text;
  for (int i = 0; i < 1'000'000; ++i) text += "{\"a\":";
  EXPECT_FALSE(parse(text).has_value());
}

// After one value, only whitespace may follow: not a second value, a comma, a NUL or a comment.
// Empty or whitespace-only input is refused, as are truncated values, trailing commas, single
// quotes, unquoted keys, and literals that are cut short, extended or capitalised.
INSTANTIATE_TEST_SUITE_P(
    TrailingText, Acceptance,
    ::testing::Values(AcceptCase{"object_then_letter", "{} x", false},
                      AcceptCase{"extra_close", "[]]", false},
                      AcceptCase{"two_numbers", "1 2", false},
                      AcceptCase{"two_objects", "{}{}", false},
                      AcceptCase{"two_strings", "\"a\"\"b\"", false},
                      AcceptCase{"trailing_comma_after_value", "null,", false},
                      AcceptCase{"trailing_nul", std::string("[1]\0", 4), false},
                      AcceptCase{"trailing_whitespace", "[1] \t\r\n", true},
                      AcceptCase{"empty_input", "", false},
                      AcceptCase{"only_whitespace", " \n", false},
                      AcceptCase{"comment", "[1] // c", false},
                      AcceptCase{"truncated_object", "{\"a\":1", false},
                      AcceptCase{"truncated_array", "[1,", false},
                      AcceptCase{"trailing_comma_in_array", "[1,]", false},
                      AcceptCase{"trailing_comma_in_object", "{\"a\":1,}", false},
                      AcceptCase{"single_quotes", "['a']", false},
                      AcceptCase{"unquoted_key", "{a:1}", false},
                      AcceptCase{"truncated_literal", "tru", false},
                      AcceptCase{"literal_with_suffix", "nulll", false},
                      AcceptCase{"capital_literal", "True", false}),
    [](const auto& p) { return p.param.name; });

// Only space, tab, line feed and carriage return count as whitespace. Other bytes are refused
// outside strings: a byte order mark, a form feed, a vertical tab, a NUL or multi-byte spaces.
// Inside a string, a byte order mark is ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Whitespace, Acceptance,
    ::testing::Values(AcceptCase{"space", " [ 1 , { \"a\" : 2 } ] ", true},
                      AcceptCase{"tab", "\t[\t1\t,\t{\t\"a\"\t:\t2\t}\t]\t", true},
                      AcceptCase{"line_feed", "\n[\n1\n,\n{\n\"a\"\n:\n2\n}\n]\n", true},
                      AcceptCase{"carriage_return", "\r[\r1\r,\r{\r\"a\"\r:\r2\r}\r]\r", true},
                      AcceptCase{"byte_order_mark_before", "\xEF\xBB\xBF{}", false},
                      AcceptCase{"byte_order_mark_after", "{}\xEF\xBB\xBF", false},
                      AcceptCase{"byte_order_mark_inside_string", "\"\xEF\xBB\xBF\"", true},
                      AcceptCase{"form_feed", "\f[]", false},
                      AcceptCase{"vertical_tab", "[]\v", false},
                      AcceptCase{"no_break_space", "[\xC2\xA0]", false},
                      AcceptCase{"ideographic_space", "\xE3\x80\x80[]", false},
                      AcceptCase{"nul_before", std::string("\0[]", 3), false}),
    [](const auto& p) { return p.param.name; });

// An optional minus is allowed, with no leading zero unless the integer part is 0. Digits must
// follow a dot and an exponent sign. A plus sign, hex and named values are refused. Leading zeros
// are allowed in the exponent.
INSTANTIATE_TEST_SUITE_P(
    Numbers, Acceptance,
    ::testing::Values(AcceptCase{"minus_alone", "-", false},
                      AcceptCase{"minus_then_space", "[- 1]", false},
                      AcceptCase{"leading_zero", "01", false},
                      AcceptCase{"negative_leading_zero", "-01", false},
                      AcceptCase{"zero_zero", "[00]", false},
                      AcceptCase{"dot_without_fraction", "1.", false},
                      AcceptCase{"fraction_without_integer", ".5", false},
                      AcceptCase{"exponent_without_digits", "1e", false},
                      AcceptCase{"signed_exponent_without_digits", "1e+", false},
                      AcceptCase{"plus_sign", "+1", false},
                      AcceptCase{"hexadecimal", "0x1", false},
                      AcceptCase{"infinity", "Infinity", false},
                      AcceptCase{"nan", "NaN", false},
                      AcceptCase{"minus_zero", "-0", true},
                      AcceptCase{"zero_fraction", "0.0", true},
                      AcceptCase{"exponent_with_leading_zeros", "1e007", true},
                      AcceptCase{"full_form", "-12.5E+3", true}),
    [](const auto& p) { return p.param.name; });

// A high surrogate escape must be followed at once by a low surrogate escape. Anything else after
// it, including the end of input, is refused, as is a low one on its own. This holds in keys too,
// and in values nested deep in a tree. Escapes need four hex digits and one of the known letters.
INSTANTIATE_TEST_SUITE_P(
    Surrogates, Acceptance,
    ::testing::Values(AcceptCase{"high_alone", "\"\\ud800\"", false},
                      AcceptCase{"low_alone", "\"\\udc00\"", false},
                      AcceptCase{"high_then_ascii_escape", "\"\\ud800\\u0041\"", false},
                      AcceptCase{"high_then_high", "\"\\ud800\\ud800\"", false},
                      AcceptCase{"high_then_letter", "\"\\ud800x\"", false},
                      AcceptCase{"high_then_simple_escape", "\"\\ud800\\n\"", false},
                      AcceptCase{"high_at_end_of_input", "\"\\udbff", false},
                      AcceptCase{"low_then_high", "\"\\udc00\\ud800\"", false},
                      AcceptCase{"lone_surrogate_in_key", "{\"\\udfaa\":0}", false},
                      AcceptCase{"lone_surrogate_in_skipped_member",
                                 "{\"a\":1,\"x\":[{\"y\":\"\\ud800\"}]}", false},
                      AcceptCase{"pair", "\"\\ud83d\\ude00\"", true},
                      AcceptCase{"highest_pair", "\"\\udbff\\udfff\"", true},
                      AcceptCase{"short_hex", "\"\\u12\"", false},
                      AcceptCase{"bad_hex_digit", "\"\\u12g4\"", false},
                      AcceptCase{"unknown_escape", "\"\\x41\"", false},
                      AcceptCase{"escaped_apostrophe", "\"\\'\"", false},
                      AcceptCase{"backslash_at_end", "\"\\", false}),
    [](const auto& p) { return p.param.name; });

// Valid UTF-8 of two to four bytes is accepted, up to the highest scalar value. Refused are
// overlong forms, encoded surrogates, values above that limit, bad lead bytes, stray continuation
// bytes, sequences cut short and non-ASCII bytes outside strings.
INSTANTIATE_TEST_SUITE_P(
    Utf8, Acceptance,
    ::testing::Values(AcceptCase{"two_byte", "\"\xC3\xA9\"", true},
                      AcceptCase{"three_byte", "\"\xE2\x82\xAC\"", true},
                      AcceptCase{"four_byte", "\"\xF0\x9F\x98\x80\"", true},
                      AcceptCase{"highest_scalar", "\"\xF4\x8F\xBF\xBF\"", true},
                      AcceptCase{"delete_character", "\"\x7F\"", true},
                      AcceptCase{"overlong_two_byte", "\"\xC0\xAF\"", false},
                      AcceptCase{"overlong_three_byte", "\"\xE0\x80\xAF\"", false},
                      AcceptCase{"overlong_four_byte", "\"\xF0\x80\x80\xAF\"", false},
                      AcceptCase{"encoded_surrogate", "\"\xED\xA0\x80\"", false},
                      AcceptCase{"above_unicode", "\"\xF4\x90\x80\x80\"", false},
                      AcceptCase{"f5_lead", "\"\xF5\x80\x80\x80\"", false},
                      AcceptCase{"lone_continuation", "\"\x80\"", false},
                      AcceptCase{"truncated_at_quote", "\"\xE2\x82\"", false},
                      AcceptCase{"truncated_at_end_of_input", "\"\xE2\x82", false},
                      AcceptCase{"latin1", "\"\xE9t\xE9\"", false},
                      AcceptCase{"invalid_in_key", "{\"\xFF\":1}", false},
                      AcceptCase{"non_ascii_outside_string", "[\xC3\xA9]", false}),
    [](const auto& p) { return p.param.name; });

// Every raw byte below 0x20 is refused inside a string, in a key too.
class RawControlCharacter : public ::testing::TestWithParam<int> {};

// Each control byte is tried in a value, in a key, and in a 58-byte string where 37 other bytes
// come before it.
TEST_P(RawControlCharacter, IsRefusedInStringsAndKeys) {
  const char c = static_cast<char>(GetParam());
  EXPECT_FALSE(parse(std::string("\"a") + c + "b\"").has_value());
  EXPECT_FALSE(parse(std::string("{\"k") + c + "\":1}").has_value());
  // Long enough that the byte falls inside a bulk-scanned block.
  EXPECT_FALSE(parse("\"" + std::string(37, 'x') + c + std::string(20, 'y') + "\"").has_value());
}

// Covers 0x00 to 0x1F, since Range excludes its upper bound 0x20.
INSTANTIATE_TEST_SUITE_P(AllControls, RawControlCharacter, ::testing::Range(0x00, 0x20));

// Integer and Number kinds keep the lexeme; as_unsigned reads only
// non-negative integers that fit in 64 bits.
struct NumberCase {
  // The input, which must come back unchanged as the value's text.
  std::string text;
  Kind kind;
  // Empty where as_unsigned must give nothing.
  std::optional<std::uint64_t> as_unsigned;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.text; }

class NumberKinds : public ::testing::TestWithParam<NumberCase> {};

// The text kept is the lexeme exactly as written, so 1E2 and 1e2 stay different strings.
TEST_P(NumberKinds, KindLexemeAndUnsignedValue) {
  const auto& c = GetParam();
  const auto value = parse(c.text);
  ASSERT_TRUE(value.has_value()) << c.text;
  EXPECT_EQ(value->kind, c.kind);
  EXPECT_EQ(value->text, c.text);
  EXPECT_EQ(value->as_unsigned(), c.as_unsigned);
}

// An integer without fraction or exponent is an Integer however large. Only 0 to
// 18446744073709551615 give an as_unsigned value; one past that, or any minus sign, even -0, gives
// none. A fraction or exponent makes the value a Number with no unsigned value, even with a huge
// exponent.
INSTANTIATE_TEST_SUITE_P(
    Table, NumberKinds,
    ::testing::Values(
        NumberCase{"0", Kind::Integer, 0},
        NumberCase{"1", Kind::Integer, 1},
        NumberCase{"4294967295", Kind::Integer, 4294967295u},
        NumberCase{"18446744073709551615", Kind::Integer,
                   std::numeric_limits<std::uint64_t>::max()},
        NumberCase{"18446744073709551616", Kind::Integer, std::nullopt},
        NumberCase{"99999999999999999999", Kind::Integer, std::nullopt},
        NumberCase{"100000000000000000000000000000000000000000", Kind::Integer, std::nullopt},
        NumberCase{"-0", Kind::Integer, std::nullopt},
        NumberCase{"-1", Kind::Integer, std::nullopt},
        NumberCase{"-18446744073709551615", Kind::Integer, std::nullopt},
        NumberCase{"1.0", Kind::Number, std::nullopt},
        NumberCase{"0.5", Kind::Number, std::nullopt},
        NumberCase{"1e2", Kind::Number, std::nullopt},
        NumberCase{"1E2", Kind::Number, std::nullopt},
        NumberCase{"1e-2", Kind::Number, std::nullopt},
        NumberCase{"-0.0", Kind::Number, std::nullopt},
        NumberCase{"123e-10000000", Kind::Number, std::nullopt}));

TEST(AsUnsigned, NothingForOtherKinds) {
  // A quoted number, the literals and containers holding a number all give nothing.
  for (const char* text : {"\"5\"", "true", "null", "[5]", "{\"a\":5}"}) {
    const auto value = parse(text);
    ASSERT_TRUE(value.has_value()) << text;
    EXPECT_EQ(value->as_unsigned(), std::nullopt) << text;
  }
}

// Escapes and their decoded bytes.
struct DecodeCase {
  std::string json;
  std::string decoded;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.json; }

class StringDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(StringDecoding, GivesTheBytes) {
  const auto& c = GetParam();
  // The decoded text must match byte for byte, embedded NUL bytes included.
  const auto value = parse(c.json);
  ASSERT_TRUE(value.has_value()) << value.error().reason;
  EXPECT_EQ(value->kind, Kind::String);
  EXPECT_EQ(value->text, c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StringDecoding,
    ::testing::Values(
        DecodeCase{R"("")", ""},
        DecodeCase{R"("plain")", "plain"},
        DecodeCase{R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        DecodeCase{R"("\u0000")", std::string("\0", 1)},
        DecodeCase{R"("a\u0000b")", std::string("a\0b", 3)},
        DecodeCase{R"("\u001f")", "\x1F"},
        DecodeCase{R"("\u0041\u00e9\u00E9")", "A\xC3\xA9\xC3\xA9"},
        DecodeCase{R"("\u07ff\u0800")", "\xDF\xBF\xE0\xA0\x80"},
        DecodeCase{R"("\u20AC")", "\xE2\x82\xAC"},
        DecodeCase{R"("\uffff")", "\xEF\xBF\xBF"},
        DecodeCase{R"("\ud800\udc00")", "\xF0\x90\x80\x80"},
        DecodeCase{R"("\uD834\uDD1E")", "\xF0\x9D\x84\x9E"},
        DecodeCase{R"("\ud83d\ude00!")", "\xF0\x9F\x98\x80!"},
        DecodeCase{R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
        DecodeCase{"\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\"",
                   "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        DecodeCase{R"("oper\u0061zione")", "operazione"}));

// Quotation marks, escapes, control and non-ASCII bytes at every position of
// strings up to a few blocks long, so that bulk scanning never misses one.
TEST(StringScanning, FindsEveryStopAtEveryPosition) {
  // Lengths 1 to 48 at every position give 48 * 49 / 2 = 1176 placements for each kind of piece.
  for (std::size_t length = 1; length <= 48; ++length) {
    for (std::size_t at = 0; at < length; ++at) {
      std::string plain(length, 'a');
      // Replaces the one byte at at with piece, so the result is longer when piece is more than
      // one byte.
      auto with = [&](std::string_view piece) {
        std::string text = plain;
        text.replace(at, 1, piece);
        return text;
      };
      // An escape becomes its single decoded byte in the same place.
      const auto escaped = parse("\"" + with("\\n") + "\"");
      ASSERT_TRUE(escaped.has_value());
      EXPECT_EQ(escaped->text, with("\n"));

      const auto non_ascii = parse("\"" + with("\xC3\xA9") + "\"");
      ASSERT_TRUE(non_ascii.has_value());
      EXPECT_EQ(non_ascii->text, with("\xC3\xA9"));

      // A control byte, and a byte that is never valid UTF-8, must both be caught wherever they
      // fall.
      EXPECT_FALSE(parse("\"" + with("\x01") + "\"").has_value()) << length << " " << at;
      EXPECT_FALSE(parse("\"" + with("\xFF") + "\"").has_value()) << length << " " << at;

      // A quotation mark ends the string early: what follows is trailing text.
      EXPECT_FALSE(parse("\"" + with("\"") + "\"").has_value()) << length << " " << at;
      // The same string cut at at, inside an array, must end exactly there; at 0 it is the empty
      // string.
      const auto ended = parse("[\"" + plain.substr(0, at) + "\"]");
      ASSERT_TRUE(ended.has_value());
      EXPECT_EQ(ended->elements.at(0).text, plain.substr(0, at));
    }
  }
}

TEST(StringScanning, LongLineOfMixedTextIsDecodedWhole) {
  // A request-sized string: plain runs, non-ASCII characters and escapes.
  std::string json = "\"";
  std::string expected;
  // The segment repeats until the JSON passes four mebibytes, and expected is kept in step with
  // its decoded form.
  while (json.size() < 4 * 1024 * 1024) {
    json += "Citt\xC3\xA0 di prova, importo 12 \xE2\x82\xAC\\n\\u00e9\\\"\xF0\x9F\x98\x80 ";
    expected += "Citt\xC3\xA0 di prova, importo 12 \xE2\x82\xAC\n\xC3\xA9\"\xF0\x9F\x98\x80 ";
  }
  // A plain tail of 4096 bytes.
  json += std::string(4096, 'z') + "\"";
  expected += std::string(4096, 'z');
  const auto value = parse(json);
  ASSERT_TRUE(value.has_value()) << value.error().reason;
  EXPECT_EQ(value->text, expected);
  // The same line with one bad byte near its end is refused.
  json[json.size() - 10] = '\x1F';
  // The control byte sits 10 bytes from the end, inside the 4096-byte plain tail.
  EXPECT_FALSE(parse(json).has_value());
}

TEST(Objects, DuplicateMembersAreKeptInDocumentOrder) {
  const auto value = parse(R"({"a":1,"b":null,"a":"x","\u0061":true})");
  ASSERT_TRUE(value.has_value());
  ASSERT_EQ(value->kind, Kind::Object);
  ASSERT_EQ(value->members.size(), 4u);
  EXPECT_EQ(value->members[0].key, "a");
  EXPECT_EQ(value->members[0].value.text, "1");
  EXPECT_EQ(value->members[1].key, "b");
  EXPECT_TRUE(value->members[1].value.is_null());
  EXPECT_EQ(value->members[2].key, "a");
  EXPECT_EQ(value->members[2].value.text, "x");
  EXPECT_EQ(value->members[3].key, "a");
  EXPECT_EQ(value->members[3].value.kind, Kind::Boolean);
  EXPECT_TRUE(value->members[3].value.boolean);
}

TEST(Structure, NestedValuesAreBuiltInOrder) {
  // Element order and nesting follow the text, and empty containers stay present and empty.
  const auto value = parse(R"([{"k":[true,false,null]},[],{},"s",-2.5])");
  ASSERT_TRUE(value.has_value());
  ASSERT_EQ(value->elements.size(), 5u);
  const Value& object = value->elements[0];
  ASSERT_EQ(object.members.size(), 1u);
  EXPECT_EQ(object.members[0].key, "k");
  const Value& inner = object.members[0].value;
  ASSERT_EQ(inner.elements.size(), 3u);
  EXPECT_TRUE(inner.elements[0].boolean);
  EXPECT_EQ(inner.elements[1].kind, Kind::Boolean);
  EXPECT_FALSE(inner.elements[1].boolean);
  EXPECT_TRUE(inner.elements[2].is_null());
  EXPECT_TRUE(value->elements[1].is_array());
  EXPECT_TRUE(value->elements[1].elements.empty());
  EXPECT_TRUE(value->elements[2].is_object());
  EXPECT_TRUE(value->elements[2].members.empty());
  EXPECT_EQ(value->elements[3].text, "s");
  EXPECT_EQ(value->elements[4].kind, Kind::Number);
  EXPECT_EQ(value->elements[4].text, "-2.5");
}

TEST(Errors, OffsetPointsAtTheFault) {
  struct Case {
    std::string text;
    std::size_t offset;
  };
  // Offsets count bytes from 0: the x in "{} x" is at 3, and the closing bracket after the
  // trailing comma is at 5. The control byte after "ab is at 3, the byte order mark at 0, and the
  // bad byte after [" at 2.
  for (const Case& c : std::vector<Case>{{"{} x", 3},
                                         {"[1,2,]", 5},
                                         {"\"ab\x01\"", 3},
                                         {"\xEF\xBB\xBF{}", 0},
                                         {"[\"\xFF\"]", 2}}) {
    const auto result = parse(c.text);
    ASSERT_FALSE(result.has_value()) << c.text;
    EXPECT_EQ(result.error().offset, c.offset) << c.text;
    // Every refusal carries a reason.
    EXPECT_FALSE(result.error().reason.empty());
  }
}

}  // namespace
