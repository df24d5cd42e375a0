// Trimming header values: every White_Space character goes, whatever its
// length in bytes, and nothing else does.
#include <gtest/gtest.h>

#include <string>

#include "spazi_bianchi.hpp"

namespace karvelon::ingress {
namespace {

struct Caso {
  std::string testo;
  std::string senza_finali;
  std::string senza_spazi;
};

class SpaziBianchi : public ::testing::TestWithParam<Caso> {};

TEST_P(SpaziBianchi, TolgonoSoloGliSpazi) {
  const Caso& c = GetParam();
  EXPECT_EQ(senza_spazi_finali(c.testo), c.senza_finali);
  EXPECT_EQ(senza_spazi(c.testo), c.senza_spazi);
}

INSTANTIATE_TEST_SUITE_P(
    Casi, SpaziBianchi,
    ::testing::Values(
        Caso{"", "", ""}, Caso{" \t\r\n", "", ""}, Caso{" 42 ", " 42", "42"},
        // no-break space, U+0085, U+2009, U+3000 on both sides
        Caso{"\xC2\xA0\xC2\x85" "42\xE2\x80\x89\xE3\x80\x80", "\xC2\xA0\xC2\x85" "42", "42"},
        // U+200B and U+FEFF are not White_Space; a four-byte character ends the trim
        Caso{"\xE2\x80\x8B" "42\xEF\xBB\xBF", "\xE2\x80\x8B" "42\xEF\xBB\xBF", "\xE2\x80\x8B" "42\xEF\xBB\xBF"},
        Caso{"\xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        // bytes that are not UTF-8 stay, even where their bits spell a space
        Caso{"x \x80", "x \x80", "x \x80"}, Caso{"\xE0\x80\xA0x", "\xE0\x80\xA0x", "\xE0\x80\xA0x"},
        Caso{"x\xC2", "x\xC2", "x\xC2"}));

}  // namespace
}  // namespace karvelon::ingress
