// The compact writer: exact string escaping, layout, and reading back what
// was written.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>

#include "karvelon/json/reader.hpp"
#include "karvelon/json/writer.hpp"

namespace {

using karvelon::json::append_string;
using karvelon::json::Kind;
using karvelon::json::parse;
using karvelon::json::Value;
using karvelon::json::write;
using karvelon::json::Writer;

// Starts from an empty string, so the result holds only the quoted literal append_string writes,
// e.g. a, tab, b becomes "a\tb" with the quotes.
std::string escaped(std::string_view text) {
  std::string out;
  append_string(out, text);
  return out;
}

// text is the raw bytes and written the exact literal expected, quotes included; the test also
// checks that reading written gives text back.
struct EscapeCase {
  std::string text;
  std::string written;
};

// Lets gtest show a case by its escaped literal instead of raw bytes, which may be control
// characters.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.written; }

class Escaping : public ::testing::TestWithParam<EscapeCase> {};

// Checks both directions, so an escape the reader rejects or decodes to other bytes fails as well
// as wrong output.
TEST_P(Escaping, WritesExactly) {
  const auto& c = GetParam();
  EXPECT_EQ(escaped(c.text), c.written);
  const auto back = parse(c.written);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->text, c.text);
}

// Yields 32 cases, one for each single-byte text from 0x00 to 0x1F.
std::vector<EscapeCase> control_cases() {
  // The five short escapes, and \u00xx with lowercase hex for the rest.
  std::vector<EscapeCase> cases;
  for (int c = 0; c < 0x20; ++c) {
    std::string written;
    switch (c) {
      case 0x08: written = "\\b"; break;
      case 0x09: written = "\\t"; break;
      case 0x0A: written = "\\n"; break;
      case 0x0C: written = "\\f"; break;
      case 0x0D: written = "\\r"; break;
      default: {
        static constexpr char hex[] = "0123456789abcdef";
        written = std::string("\\u00") + hex[c >> 4] + hex[c & 0xF];
      }
    }
    // The counter becomes a one-byte text; the expected literal is wrapped in the quotes
    // append_string writes.
    cases.push_back({std::string(1, static_cast<char>(c)), "\"" + written + "\""});
  }
  return cases;
}
INSTANTIATE_TEST_SUITE_P(Controls, Escaping, ::testing::ValuesIn(control_cases()));

// Outside the controls only the quote and the backslash are escaped: slash, DEL and multibyte
// UTF-8 are copied raw, and a backslash-u already in the text gets its backslash doubled so it is
// not read back as an escape.
INSTANTIATE_TEST_SUITE_P(
    Others, Escaping,
    ::testing::Values(EscapeCase{"", "\"\""},
                      EscapeCase{"\"", "\"\\\"\""},
                      EscapeCase{"\\", "\"\\\\\""},
                      EscapeCase{"/", "\"/\""},
                      EscapeCase{"\x7F", "\"\x7F\""},
                      EscapeCase{"\xC3\xA9", "\"\xC3\xA9\""},
                      EscapeCase{"\xE2\x80\xA8\xE2\x80\xA9", "\"\xE2\x80\xA8\xE2\x80\xA9\""},
                      EscapeCase{"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
                      EscapeCase{"\x1Fz", "\"\\u001fz\""},
                      EscapeCase{"a\"b\nc\x1F", "\"a\\\"b\\nc\\u001f\""},
                      EscapeCase{"\\u0041", "\"\\\\u0041\""},
                      // Long runs, so that escapes fall inside bulk-scanned blocks.
                      EscapeCase{std::string(20, 'x') + "\"" + std::string(20, 'y') + "\x01",
                                 "\"" + std::string(20, 'x') + "\\\"" + std::string(20, 'y') +
                                     "\\u0001\""},
                      EscapeCase{std::string(33, '\x10'), [] {
                                   // 33 escapes of six characters each, so the expected literal is
                                   // 2 + 33 × 6 = 200 bytes.
                                   std::string s = "\"";
                                   for (int i = 0; i < 33; ++i) s += "\\u0010";
                                   return s + "\"";
                                 }()}));

// append_string appends: the prefix "x:" stays in front of the quoted text.
TEST(AppendString, AppendsToWhatIsThere) {
  std::string out = "x:";
  append_string(out, "a\tb");
  EXPECT_EQ(out, "x:\"a\\tb\"");
}

// The escaping written one byte at a time, as the header states it: the
// reference for the block-at-a-time writer.
std::string escaped_byte_by_byte(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char ch : text) {
    // As unsigned char, bytes 0x80 and up stay out of the c < 0x20 branch; as a signed char they
    // would be negative and wrongly escaped.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          // Every other byte, 0x7F and UTF-8 lead and continuation bytes included, is copied as
          // is.
          out += ch;
        }
    }
  }
  return out + "\"";
}

TEST(AppendString, EqualsTheByteByByteEscapingOnRandomTexts) {
  // Bytes drawn mostly from those that need escaping, at every alignment
  // and length around the 16-byte blocks, appended after earlier text.
  static constexpr char pool[] = "\"\\\b\t\n\f\r\x01\x1F\x7F abcxyz\xC3\xA8/";
  // A fixed seed draws the same texts every run, so the round number printed on failure can be
  // replayed.
  std::mt19937 random(2024);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 80)(random);
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      // sizeof pool - 2 is the last character's index, so the terminating NUL is never drawn.
      text += pool[std::uniform_int_distribution<std::size_t>(0, sizeof pool - 2)(random)];
    }
    // A prefix of 0 to 20 bytes shifts where the text starts in out, moving block boundaries to
    // different offsets within it.
    const std::string before(std::uniform_int_distribution<std::size_t>(0, 20)(random), 'p');
    std::string out = before;
    append_string(out, text);
    ASSERT_EQ(out, before + escaped_byte_by_byte(text)) << round;
  }
}

// The writer into a buffer sized beforehand: the same bytes as the byte by
// byte escaping, and nothing written past the room it asks for.
TEST(WriteString, EqualsTheByteByByteEscapingWithinItsRoom) {
  static constexpr char pool[] = "\"\\\b\t\n\f\r\x01\x1F\x7F abcxyz\xC3\xA8/";
  std::mt19937 random(4096);
  for (int round = 0; round < 20000; ++round) {
    const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 90)(random);
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      text += pool[std::uniform_int_distribution<std::size_t>(0, sizeof pool - 2)(random)];
    }
    // string_room is the most bytes write_string may use for this many input bytes; the 32 '#'
    // bytes after it are a guard.
    const std::size_t room = karvelon::json::string_room(text.size());
    std::string buffer(room + 32, '#');
    char* const end = karvelon::json::write_string(buffer.data(), text);
    ASSERT_LE(end, buffer.data() + room) << round;
    ASSERT_EQ(std::string(buffer.data(), end), escaped_byte_by_byte(text)) << round;
    // Bytes between end and room go unchecked; only the 32 after room must stay untouched.
    ASSERT_EQ(buffer.substr(room), std::string(32, '#')) << round;
  }
}

// A text cut from a larger buffer, read past its end as far as allowed: the
// same bytes as the byte by byte escaping whatever follows the text (bytes
// that would need escaping included), nothing written past the room.
TEST(WriteString, ReadingPastTheTextChangesNothing) {
  static constexpr char pool[] = "\"\\\b\t\n\f\r\x01\x1F\x7F abcxyz\xC3\xA8/";
  std::mt19937 random(321);
  // Draws size bytes from the pool; used for the text, the bytes after it and a three-byte lead.
  auto some = [&](std::size_t size) {
    std::string t;
    for (std::size_t i = 0; i < size; ++i) t += pool[std::uniform_int_distribution<std::size_t>(0, sizeof pool - 2)(random)];
    return t;
  };
  for (int round = 0; round < 20000; ++round) {
    const std::string text = some(std::uniform_int_distribution<std::size_t>(0, 40)(random));
    const std::string after = some(std::uniform_int_distribution<std::size_t>(0, 24)(random));
    // Three bytes before and up to 24 after make inside a view into a larger buffer whose tail may
    // hold quotes or control bytes.
    const std::string document = some(3) + text + after;
    const std::string_view inside = std::string_view(document).substr(3, text.size());
    const std::size_t room = karvelon::json::string_room(text.size());
    std::string buffer(room + 32, '#');
    // The third argument is the end of readable memory; bytes read between the text's end and it
    // must not change the output.
    char* const end = karvelon::json::write_string_in(buffer.data(), inside, document.data() + document.size());
    ASSERT_LE(end, buffer.data() + room) << round;
    ASSERT_EQ(std::string(buffer.data(), end), escaped_byte_by_byte(text)) << round;
    ASSERT_EQ(buffer.substr(room), std::string(32, '#')) << round;
  }
}

// Long texts, written in several pieces: runs without escapes, texts of
// nothing but escapes (the most room a piece can take), and a mix, appended
// after earlier text of a few sizes.
TEST(AppendString, EqualsTheByteByByteEscapingOnLongTexts) {
  static constexpr char pool[] = "\"\\\n\x01\x1F abcxyz\xC3\xA8/";
  std::mt19937 random(77);
  for (int round = 0; round < 24; ++round) {
    // 60,000 to 300,000 bytes; round % 3 gives each of the three shapes 8 of the 24 rounds.
    const std::size_t size = std::uniform_int_distribution<std::size_t>(60'000, 300'000)(random);
    std::string text;
    switch (round % 3) {
      case 0: text.assign(size, 'a'); break;
      case 1: text.assign(size, '\x02'); break;
      default:
        for (std::size_t i = 0; i < size; ++i) {
          // Mostly plain, as in prose.
          text += random() % 8 == 0
                      ? pool[std::uniform_int_distribution<std::size_t>(0, sizeof pool - 2)(random)]
                      : 'p';
        }
    }
    // The prefix is 0, 40,000, 80,000 or 120,000 bytes, so out already holds a long string before
    // appending.
    std::string out(std::uniform_int_distribution<std::size_t>(0, 3)(random) * 40'000, 'q');
    const std::string before = out;
    append_string(out, text);
    ASSERT_EQ(out, before + escaped_byte_by_byte(text)) << round;
  }
}

// Writer places commas between members and elements and a colon after each key itself; empty
// containers and null sit inside an array, and the non-ASCII bytes in the message pass through
// unescaped.
TEST(Writer, PlacesCommasAndColons) {
  Writer w;
  w.begin_object()
      .key("protocolVersion").unsigned_integer(1)
      .key("success").boolean(false)
      .key("error").begin_object()
          .key("code").string("RICHIESTA_NON_VALIDA")
          .key("message").string("la richiesta non \xC3\xA8 JSON valido")
      .end_object()
      .key("list").begin_array().string("a").begin_array().end_array()
          .begin_object().end_object().null().boolean(true).end_array()
      .key("empty").begin_array().end_array()
      .end_object();
  EXPECT_EQ(w.text(),
            "{\"protocolVersion\":1,\"success\":false,\"error\":{\"code\":"
            "\"RICHIESTA_NON_VALIDA\",\"message\":\"la richiesta non \xC3\xA8 JSON valido\"},"
            "\"list\":[\"a\",[],{},null,true],\"empty\":[]}");
}

TEST(Writer, TopLevelScalarsAndIntegers) {
  // The full 64-bit range is written in plain decimal: 0, and the maximum as 20 digits.
  EXPECT_EQ(Writer().unsigned_integer(0).text(), "0");
  EXPECT_EQ(Writer().unsigned_integer(std::numeric_limits<std::uint64_t>::max()).text(),
            "18446744073709551615");
  EXPECT_EQ(Writer().null().text(), "null");
  // A scalar can be the whole document, and the slash stays unescaped.
  EXPECT_EQ(Writer().string("a/b").text(), "\"a/b\"");
  Writer w;
  w.begin_array().unsigned_integer(10).unsigned_integer(4294967295u).end_array();
  // take on a moved Writer returns the finished text.
  EXPECT_EQ(std::move(w).take(), "[10,4294967295]");
}

TEST(Writer, KeysAreEscapedLikeStrings) {
  Writer w;
  // Keys go through the same escaping as string values; an empty value is two quotes.
  w.begin_object().key("a\"\n").string("").end_object();
  EXPECT_EQ(w.text(), "{\"a\\\"\\n\":\"\"}");
}

// Writing a read value gives the compact text back; reading a written value
// gives the value back.
class RoundTrip : public ::testing::TestWithParam<std::string> {};

// Each parameter is already compact, so writing its parsed value must reproduce it byte for byte
// and parsing that must equal the first value.
TEST_P(RoundTrip, CompactTextIsReproduced) {
  const auto value = parse(GetParam());
  ASSERT_TRUE(value.has_value()) << value.error().reason;
  const std::string written = write(*value);
  EXPECT_EQ(written, GetParam());
  const auto again = parse(written);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *value);
}

// "-0", "-12.5e+3", 1e400 and a 30-digit integer must be written as spelled, and both members with
// key "a" must stay, in order.
INSTANTIATE_TEST_SUITE_P(
    Documents, RoundTrip,
    ::testing::Values("null", "true", "false", "0", "-0", "-12.5e+3", "\"\"",
                      R"({"a":1,"a":2,"b":[true,null,{}],"c":{"d":[]}})",
                      R"(["\"\\\b\f\n\r\t\u0000\u001f","/","é€😀"])",
                      "{\"\\u0001key\":\"\x7F\"}", "[[[[[[[[[[1]]]]]]]]]]",
                      R"([1,-1,1.5,1e400,123456789012345678901234567890])"));

TEST(RoundTrip, EverySuiteDocumentReadsBackTheSame) {
  namespace fs = std::filesystem;
  // The macro names a directory; each file in it is read whole in binary mode.
  const fs::path dir = KARVELON_JSON_SUITE_DIR;
  int documents = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto value = parse(text);
    // Documents the reader rejects are skipped; at least one must be accepted, checked after the
    // loop.
    if (!value) continue;
    ++documents;
    const std::string written = write(*value);
    const auto again = parse(written);
    ASSERT_TRUE(again.has_value()) << entry.path().filename() << ": " << written;
    EXPECT_EQ(*again, *value) << entry.path().filename();
    // Writing is a fixed point: writing the value read back gives the same text as the first
    // write.
    EXPECT_EQ(write(*again), written) << entry.path().filename();
  }
  EXPECT_GT(documents, 0);
}

TEST(RoundTrip, EveryCodePointOfEachLength) {
  // A sample of scalar values at every UTF-8 length and boundary.
  for (const std::string& text :
       {std::string("\x01\x7F"), std::string("\xC2\x80\xDF\xBF"),
        std::string("\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF"),
        std::string("\xF0\x90\x80\x80\xF4\x8F\xBF\xBF")}) {
    // Built directly, not parsed, so the writer meets these bytes without the reader having seen
    // them first.
    Value value;
    value.kind = Kind::String;
    value.text = text;
    const auto back = parse(write(value));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->text, text);
  }
}

}  // namespace
