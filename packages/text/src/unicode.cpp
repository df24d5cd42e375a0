/*
 * Answers Unicode character-class questions and lower-cases UTF-8. ASCII is handled directly and
 * everything else goes to ICU. to_lower lowers pure-ASCII text in place, and only otherwise calls
 * ICU with a root-locale case map that is opened once and shared.
 */
#include "karvelon/text/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <memory>

namespace karvelon::text {

bool is_alphabetic(char32_t c) {
  // OR-ing 0x20 folds upper-case ASCII letters onto lower-case ones, e.g. 'Q' (0x51) becomes 'q'
  // (0x71). A non-letter such as '[' (0x5B) becomes '{' (0x7B), which lies outside a..z.
  if (c < 0x80) return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool is_uppercase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z';
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_UPPERCASE);
}

bool is_number(char32_t c) {
  if (c < 0x80) return c >= '0' && c <= '9';
  // Values above U+10FFFF are not code points and are refused before the general-category lookup.
  if (c > 0x10FFFF) return false;
  const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  // Decimal digits, letter numbers and other numbers all count.
  return (mask & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// The root locale's case map; ICU's lower-casing only reads it.
const UCaseMap* root_case_map() {
  // A function-local static, so the map is opened once and closed at exit. If opening fails it
  // holds null, which to_lower checks.
  static const std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
  }();
  return map.get();
}

}  // namespace

std::string to_lower(std::string_view utf8) {
  std::string out(utf8);
  bool ascii = true;
  // Lowers ASCII as it goes and stops at the first non-ASCII byte; in that case out is overwritten
  // below.
  for (char& ch : out) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80) {
      ascii = false;
      break;
    }
    if (b >= 'A' && b <= 'Z') ch = static_cast<char>(b | 0x20);
  }
  if (ascii) return out;

  const UCaseMap* map = root_case_map();
  if (map == nullptr || utf8.size() > 0x3FFFFFFF) return out;  // unreachable in practice
  // Lower-casing grows text by at most a factor of 3/2 (U+0130 -> i + U+0307).
  out.assign(utf8.size() + utf8.size() / 2 + 16, '\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                           static_cast<int32_t>(utf8.size()), &status);
  // ICU reports the length it needs, so the retry uses a buffer of exactly that size.
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<std::size_t>(length), '\0');
    status = U_ZERO_ERROR;
    ucasemap_utf8ToLower(map, out.data(), length, utf8.data(), static_cast<int32_t>(utf8.size()),
                         &status);
  }
  // On any other failure the input comes back unchanged.
  if (U_FAILURE(status)) return std::string(utf8);
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace karvelon::text
