#include "karvelon/text/utf8.hpp"

#include <gtest/gtest.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace karvelon::text {
namespace {

struct Caso {
  std::string bytes;
  bool valid;
};

class Utf8Validity : public ::testing::TestWithParam<Caso> {};

TEST_P(Utf8Validity, WholeAndByteByByteAgree) {
  const auto& c = GetParam();
  EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
  Utf8Validator v;
  for (char b : c.bytes) v.feed(std::string_view(&b, 1));
  EXPECT_EQ(v.complete(), c.valid);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, Utf8Validity,
    ::testing::Values(Caso{"", true}, Caso{"plain ascii", true}, Caso{"\xC3\xA8", true},
                      Caso{"\xE3\x80\x80", true}, Caso{"\xF0\x9F\x98\x80", true},
                      Caso{"\xF4\x8F\xBF\xBF", true}, Caso{std::string("a\0b", 3), true},
                      Caso{"\xC3", false}, Caso{"\x80", false}, Caso{"\xC0\xAF", false},
                      Caso{"\xC1\xBF", false}, Caso{"\xE0\x80\xAF", false},
                      Caso{"\xED\xA0\x80", false}, Caso{"\xF4\x90\x80\x80", false},
                      Caso{"\xF5\x80\x80\x80", false}, Caso{"\xFF", false},
                      Caso{"ok\xE3\x80", false}));

// The ways of checking a whole buffer that this processor has.
std::vector<Utf8Steps> ways() {
  std::vector<Utf8Steps> out;
  for (Utf8Steps w : {Utf8Steps::ByteByByte, Utf8Steps::Sixteen, Utf8Steps::ThirtyTwo, Utf8Steps::SixtyFour})
    if (utf8_steps_available(w)) out.push_back(w);
  return out;
}

// Whole buffers take the fast paths; one byte at a time takes none.
TEST(Utf8Validity, FastPathsAgreeWithByteByByte) {
  const std::vector<std::string> pezzi = {"a", "0123456789abcdef", "\xC3\xA8", "\xE2\x80\x99", "\xF0\x9F\x98\x80",
                                          "\xE0\xA0\x80", "\xED\x9F\xBF", "\xED\xA0\x80", "\xE0\x9F\xBF",
                                          "\xC2", "\x80", "\xC1\xBF", "\xF4\x90\x80\x80", "\xEF\xBF", "\xFF",
                                          "\xF0\x90\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF5\x80\x80\x80", "\xF1\x80\x80"};
  std::mt19937 rng(3);
  int valide = 0;
  for (int giro = 0; giro < 20000; ++giro) {
    std::string t;
    const int n = std::uniform_int_distribution<>(0, 12)(rng);
    for (int i = 0; i < n; ++i) t += pezzi[std::uniform_int_distribution<std::size_t>(0, pezzi.size() - 1)(rng)];
    Utf8Validator uno_per_uno;
    for (char b : t) uno_per_uno.feed(std::string_view(&b, 1));
    ASSERT_EQ(is_valid_utf8(t), uno_per_uno.complete()) << giro;
    for (Utf8Steps w : ways()) ASSERT_EQ(is_valid_utf8_in(w, t), uno_per_uno.complete()) << giro;
    valide += uno_per_uno.complete();
  }
  EXPECT_GT(valide, 1000);
}

bool one_by_one(std::string_view bytes) {
  Utf8Validator v;
  for (char b : bytes) v.feed(std::string_view(&b, 1));
  return v.complete();
}

// Whether one byte at a time finds nothing wrong (an open character at the
// end is not wrong yet).
bool one_by_one_ok(std::string_view bytes) {
  Utf8Validator v;
  for (char b : bytes) v.feed(std::string_view(&b, 1));
  return v.ok();
}

// The whole-buffer test works on blocks of 16, 32 and 64 bytes: every pair
// of bytes, placed so that it straddles those edges (within the 64-byte
// steps, between two of them and before the padded rest, which may be
// empty), is judged as one byte at a time judges it, in ASCII and in
// accented surroundings, each way the processor has.
TEST(Utf8Validity, EveryBytePairAtBlockEdges) {
  const std::vector<Utf8Steps> all = ways();
  for (const std::string& around : {std::string(144, 'a'), [] {
         std::string s;
         while (s.size() < 144) s += "\xC3\xA8";
         return s;
       }()}) {
    for (std::size_t size : {80u, 128u, 144u})
      for (std::size_t at : {0u, 14u, 15u, 30u, 31u, 46u, 47u, 62u, 63u, 78u, 126u, 127u, 142u}) {
        if (at + 2 > size) continue;
        for (int a = 0; a < 256; ++a)
          for (int b = 0; b < 256; ++b) {
            std::string t = around.substr(0, at);
            if (!t.empty() && (static_cast<unsigned char>(t.back()) & 0xC0) == 0xC0) t.pop_back();
            t += static_cast<char>(a);
            t += static_cast<char>(b);
            t += around.substr(0, size - t.size() + (t.size() % 2));
            const bool expected = one_by_one(t);
            for (Utf8Steps w : all) ASSERT_EQ(is_valid_utf8_in(w, t), expected) << size << " " << at << " " << a << " " << b;
          }
      }
  }
}

// Random texts of every length up to a few blocks, built from whole
// characters, broken ones, boundary bytes and long ASCII runs.
TEST(Utf8Validity, RandomTextsAgreeWithByteByByte) {
  const std::vector<std::string> pieces = {
      "a", "0123456789abcdef", std::string(64, 'x'), std::string(47, ' '), "\xC3\xA8", "\xE2\x80\x99",
      "\xF0\x9F\x98\x80", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xED\xA0\x80", "\xE0\x9F\xBF", "\xC2",
      "\xE2\x80", "\xF0\x9F\x98", "\x80", "\xBF", "\xC0\x80", "\xC1\xBF", "\xF4\x90\x80\x80", "\xEF\xBF\xBF",
      "\xFF", "\xFE", "\xF0\x90\x80\x80", "\xF0\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF5\x80\x80\x80",
      "\xF8\x88\x80\x80\x80", std::string(1, '\0')};
  const std::vector<Utf8Steps> all = ways();
  std::mt19937 rng(11);
  int valid = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string t;
    const int n = std::uniform_int_distribution<>(0, 24)(rng);
    for (int i = 0; i < n; ++i) {
      if (std::uniform_int_distribution<>(0, 9)(rng) == 0)
        t += static_cast<char>(std::uniform_int_distribution<>(0, 255)(rng));
      else
        t += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    }
    const bool expected = one_by_one(t);
    ASSERT_EQ(is_valid_utf8(t), expected) << round;
    for (Utf8Steps w : all) ASSERT_EQ(is_valid_utf8_in(w, t), expected) << round;
    valid += expected;
  }
  EXPECT_GT(valid, 10000);  // about 15,000: both answers are well exercised
}

// The incremental check fed in pieces of every size, large ones included,
// agrees with one byte at a time.
TEST(Utf8Validity, PiecesAgreeWithByteByByte) {
  const std::vector<std::string> pieces = {
      std::string(70, 'x'), "a", "\xC3\xA8", "\xE2\x80\x99", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\xC2",
      "\x80", "\xE2\x80", "\xF4\x90\x80\x80", "\xFF"};
  std::mt19937 rng(13);
  int valid = 0;
  for (int round = 0; round < 50000; ++round) {
    std::string t;
    const int n = std::uniform_int_distribution<>(0, 40)(rng);
    for (int i = 0; i < n; ++i) {
      // Mostly well-formed text, so that long valid prefixes occur.
      const std::size_t k = std::uniform_int_distribution<>(0, 30)(rng) == 0
                                ? std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)
                                : std::uniform_int_distribution<std::size_t>(0, 4)(rng);
      t += pieces[k];
    }
    Utf8Validator in_pieces;
    std::size_t at = 0;
    while (at < t.size()) {
      const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 200)(rng);
      in_pieces.feed(std::string_view(t).substr(at, size));
      at += size;
    }
    const bool expected = one_by_one(t);
    ASSERT_EQ(in_pieces.complete(), expected) << round;
    ASSERT_EQ(in_pieces.ok(), one_by_one_ok(t)) << round;
    valid += expected;
  }
  EXPECT_GT(valid, 5000);
  EXPECT_LT(valid, 45000);
}

TEST(Utf8Decode, ReadsEveryLength) {
  const std::string t = "a\xC3\xA8\xE3\x80\x80\xF0\x9F\x98\x80";
  std::size_t n = 0;
  EXPECT_EQ(decode_at(t, 0, n), U'a');
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(decode_at(t, 1, n), U'\u00E8');
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(decode_at(t, 3, n), U'\u3000');
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(decode_at(t, 6, n), U'\U0001F600');
  EXPECT_EQ(n, 4u);
}

// Every scalar value is encoded as ICU encodes it, and reads back whole.
TEST(Utf8Encode, AgreesWithIcuOnEveryScalarValue) {
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::uint8_t expected[4];
    std::int32_t expected_length = 0;
    U8_APPEND_UNSAFE(expected, expected_length, c);
    char bytes[4];
    const std::size_t length = encode_utf8(static_cast<char32_t>(c), bytes);
    ASSERT_EQ(std::string_view(bytes, length),
              std::string_view(reinterpret_cast<const char*>(expected), static_cast<std::size_t>(expected_length)))
        << c;
    const std::string_view encoded(bytes, length);
    ASSERT_EQ(well_formed_length(encoded), length) << c;
    ASSERT_EQ(sequence_length(static_cast<unsigned char>(bytes[0])), length) << c;
    std::size_t decoded_length = 0;
    ASSERT_EQ(decode_at(encoded, 0, decoded_length), static_cast<char32_t>(c)) << c;
    ASSERT_EQ(decoded_length, length) << c;
    std::string appended = "x";
    append_utf8(appended, static_cast<char32_t>(c));
    ASSERT_EQ(std::string_view(appended).substr(1), encoded) << c;
  }
}

// Random bytes, mostly pieces of characters: at every position the lenient
// decoder and the well-formed length agree with ICU's strict reading (a
// sequence ICU refuses reads as one U+FFFD byte), and stepping back from the
// end of a character ICU read lands where it started.
TEST(Utf8Decode, LenientReadingAgreesWithIcu) {
  const std::vector<std::string> pieces = {
      "a", "\xC3\xA8", "\xE2\x80\x99", "\xF0\x9F\x98\x80", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xED\xA0\x80",
      "\xE0\x9F\xBF", "\xC2", "\xE2\x80", "\xF0\x9F\x98", "\x80", "\xBF", "\xC0\x80", "\xC1\xBF",
      "\xF4\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xF0\x8F\xBF\xBF", "\xF5\x80\x80\x80", "\xFF", "\xEF\xBF\xBF"};
  std::mt19937 rng(17);
  int refused = 0, read = 0;
  for (int round = 0; round < 50000; ++round) {
    std::string t;
    const int n = std::uniform_int_distribution<>(1, 12)(rng);
    for (int i = 0; i < n; ++i) {
      if (std::uniform_int_distribution<>(0, 7)(rng) == 0)
        t += static_cast<char>(std::uniform_int_distribution<>(0, 255)(rng));
      else
        t += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(rng)];
    }
    const auto* u = reinterpret_cast<const std::uint8_t*>(t.data());
    const auto size = static_cast<std::int32_t>(t.size());
    for (std::int32_t pos = 0; pos < size; ++pos) {
      std::int32_t next = pos;
      UChar32 expected = 0;
      U8_NEXT_OR_FFFD(u, next, size, expected);
      std::int32_t strict_next = pos;
      UChar32 strict = 0;
      U8_NEXT(u, strict_next, size, strict);
      std::size_t length = 0;
      const char32_t c = decode_or_replacement(t, static_cast<std::size_t>(pos), length);
      const std::string_view rest = std::string_view(t).substr(static_cast<std::size_t>(pos));
      if (strict < 0) {
        ASSERT_EQ(c, U'\uFFFD') << round << " " << pos;
        ASSERT_EQ(length, 1u) << round << " " << pos;
        ASSERT_EQ(well_formed_length(rest), 0u) << round << " " << pos;
        ++refused;
      } else {
        ASSERT_EQ(c, static_cast<char32_t>(expected)) << round << " " << pos;
        ASSERT_EQ(length, static_cast<std::size_t>(next - pos)) << round << " " << pos;
        ASSERT_EQ(well_formed_length(rest), length) << round << " " << pos;
        ASSERT_EQ(previous_character_start(t, static_cast<std::size_t>(next)), static_cast<std::size_t>(pos))
            << round << " " << pos;
        ++read;
      }
    }
  }
  EXPECT_GT(refused, 10000);
  EXPECT_GT(read, 10000);
}

// In bytes that are not UTF-8, stepping back stops after three continuation
// bytes and at the start of the text.
TEST(Utf8Decode, SteppingBackStaysNear) {
  const std::string t = "a\x80\x80\x80\x80\x80";
  EXPECT_EQ(previous_character_start(t, 6), 2u);
  EXPECT_EQ(previous_character_start(t, 5), 1u);
  EXPECT_EQ(previous_character_start(t, 4), 0u);
  EXPECT_EQ(previous_character_start("\x80\x80", 2), 0u);
  EXPECT_EQ(previous_character_start("x\xC3\xA8", 3), 1u);
  EXPECT_EQ(previous_character_start("x\xC3\xA8", 1), 0u);
}

}  // namespace
}  // namespace karvelon::text
