/*
 * Checks the Unicode property answers and to_lower against ICU. Properties are compared with ICU
 * on every code point, and a few samples fix the expected answers. to_lower is tested on mappings
 * that change length or depend on context, on the ASCII-only path, and on ill-formed bytes. Each
 * property must agree with ICU, the ASCII answers included.
 */
#include "karvelon/text/unicode.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

namespace karvelon::text {
namespace {

// The ASCII answers and the table answers agree with ICU on every code point.
TEST(UnicodeProperties, AgreeWithIcuEverywhere) {
  // Surrogates are included here, so the answers must agree with ICU on them too.
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    const auto ch = static_cast<char32_t>(c);
    ASSERT_EQ(is_white_space(ch), static_cast<bool>(u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))) << c;
    ASSERT_EQ(is_alphabetic(ch), static_cast<bool>(u_hasBinaryProperty(c, UCHAR_ALPHABETIC))) << c;
    ASSERT_EQ(is_uppercase(ch), static_cast<bool>(u_hasBinaryProperty(c, UCHAR_UPPERCASE))) << c;
    const auto type = u_charType(c);
    // A number is any of the three General_Category number types: decimal digits, letter numbers
    // and other numbers.
    ASSERT_EQ(is_number(ch), type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER ||
                                 type == U_OTHER_NUMBER)
        << c;
  }
}

struct Proprieta {
  char32_t c;
  bool white_space, alphabetic, uppercase, number;
};

class UnicodeSamples : public ::testing::TestWithParam<Proprieta> {};

TEST_P(UnicodeSamples, Properties) {
  const auto& p = GetParam();
  EXPECT_EQ(is_white_space(p.c), p.white_space);
  EXPECT_EQ(is_alphabetic(p.c), p.alphabetic);
  EXPECT_EQ(is_uppercase(p.c), p.uppercase);
  EXPECT_EQ(is_number(p.c), p.number);
  // is_alphanumeric is taken to be alphabetic or number, as the sample's flags require.
  EXPECT_EQ(is_alphanumeric(p.c), p.alphabetic || p.number);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, UnicodeSamples,
    ::testing::Values(Proprieta{U' ', true, false, false, false},
                      Proprieta{U'\u00A0', true, false, false, false},
                      Proprieta{U'\u0085', true, false, false, false},
                      Proprieta{U'\u180E', false, false, false, false},  // not White_Space
                      Proprieta{U'\u3000', true, false, false, false},
                      Proprieta{U'È', false, true, true, false},
                      Proprieta{U'è', false, true, false, false},
                      Proprieta{U'\u0663', false, false, false, true},   // Arabic-Indic three
                      Proprieta{U'\u2167', false, true, true, true},     // Roman numeral eight (Nl)
                      Proprieta{U'\u00B2', false, false, false, true},   // superscript two (No)
                      Proprieta{U'\u0301', false, false, false, false},  // combining acute
                      Proprieta{U'_', false, false, false, false},
                      Proprieta{U'\u00BB', false, false, false, false}));

TEST(ToLower, AsciiAndFullMappings) {
  EXPECT_EQ(to_lower(""), "");
  EXPECT_EQ(to_lower("Tel. 06 CAP"), "tel. 06 cap");
  EXPECT_EQ(to_lower("CITTÀ È"), "città è");
  // Lowering can make the text longer: one character becomes two.
  EXPECT_EQ(to_lower("\u0130"), "i\u0307");        // dotted capital I: two characters
  // The last capital sigma becomes the final form, so the mapping depends on position.
  EXPECT_EQ(to_lower("\u03A3\u0391\u03A3"), "\u03C3\u03B1\u03C2");  // final sigma
  EXPECT_EQ(to_lower("Ａ"), "ａ");                  // full-width
}

TEST(ToLower, AsciiFastPathAgreesWithIcu) {
  for (int b = 0; b < 0x80; ++b) {
    const std::string one(1, static_cast<char>(b));
    // The trailing È sends the text through ICU.
    EXPECT_EQ(to_lower(one + "\u00C8"), to_lower(one) + "\u00E8") << b;
  }
}

TEST(ToLower, IllFormedBytesAreKept) {
  const std::string in = "AB\xFF\xC3Z";
  const std::string out = to_lower(in);
  // Only the lowered prefix, the kept 0xFF byte and the final 'z' are checked.
  EXPECT_EQ(out.substr(0, 2), "ab");
  EXPECT_NE(out.find('\xFF'), std::string::npos);
  EXPECT_EQ(out.back(), 'z');
}

}  // namespace
}  // namespace karvelon::text
