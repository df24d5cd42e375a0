// Writes the ranges of code points that WORD_CLASS matches, asked of PCRE2
// one code point at a time, as a C++ table with the Unicode version of the
// PCRE2 that answered. Run at build time; the text library embeds the table
// and uses it only when the PCRE2 it runs with has the same Unicode version.
//
// usage: word_ranges OUTPUT
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "karvelon/text/unicode_pattern.hpp"
#include "karvelon/text/utf8.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: word_ranges OUTPUT\n");
    return 2;
  }
  const std::string pattern(karvelon::text::WORD_CLASS);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
  if (code == nullptr) {
    std::fprintf(stderr, "word_ranges: the word class does not compile (error %d)\n", error);
    return 1;
  }
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code, nullptr);
  if (data == nullptr) return 1;

  std::vector<std::pair<char32_t, char32_t>> ranges;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    char s[4];
    const std::size_t size = karvelon::text::encode_utf8(c, s);
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(s), size, 0,
                               PCRE2_ANCHORED | PCRE2_ENDANCHORED, data, nullptr);
    if (rc < 0) continue;
    if (!ranges.empty() && ranges.back().second + 1 == c) ranges.back().second = c;
    else ranges.emplace_back(c, c);
  }
  pcre2_match_data_free(data);
  pcre2_code_free(code);

  PCRE2_UCHAR version[64] = {};
  if (pcre2_config(PCRE2_CONFIG_UNICODE_VERSION, version) < 0) return 1;

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "word_ranges: cannot write %s\n", argv[1]);
    return 1;
  }
  std::fprintf(out, "// Made at build time by packages/text/generate/word_ranges.cpp.\n");
  std::fprintf(out, "inline constexpr char WORD_RANGES_UNICODE_VERSION[] = \"%s\";\n",
               reinterpret_cast<const char*>(version));
  std::fprintf(out, "inline constexpr char32_t WORD_RANGES[][2] = {\n");
  for (const auto& [first, last] : ranges) std::fprintf(out, "    {0x%X, 0x%X},\n", static_cast<unsigned>(first), static_cast<unsigned>(last));
  std::fprintf(out, "};\n");
  const bool ok = std::fclose(out) == 0;
  return ok ? 0 : 1;
}
