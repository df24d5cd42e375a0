/*
 * Rewrites a pattern in the common syntax so that \d, \s and \b take Unicode meanings, tracking
 * whether each character is inside a bracket class. Inside a class, \s becomes bare items rather
 * than a nested class, and \b is copied as is.
 */
#include "karvelon/text/unicode_pattern.hpp"

namespace karvelon::text {

std::string unicode_pattern(std::string_view common) {
  std::string out;
  out.reserve(common.size() * 4);
  bool in_class = false;
  for (std::size_t i = 0; i < common.size(); ++i) {
    const char c = common[i];
    // A backslash as the last character falls through and is copied literally.
    if (c == '\\' && i + 1 < common.size()) {
      const char e = common[++i];
      if (e == 'd') {
        out += DIGIT_CLASS;
      } else if (e == 's') {
        out += in_class ? WHITE_SPACE_ITEMS : WHITE_SPACE_CLASS;
      } else if (e == 'b' && !in_class) {
        out += WORD_BOUNDARY;
      } else {
        out += c;
        out += e;
      }
      continue;
    }
    // Classes do not nest: a [ inside a class is copied as text.
    if (!in_class && c == '[') {
      in_class = true;
      out += c;
      // A ] right after [ or [^ is a literal member.
      if (i + 1 < common.size() && common[i + 1] == '^') out += common[++i];
      // For example, in "[]a]" the first ] stays a member, so the class closes at the second ].
      if (i + 1 < common.size() && common[i + 1] == ']') out += common[++i];
      continue;
    }
    if (in_class && c == ']') in_class = false;
    out += c;
  }
  return out;
}

}  // namespace karvelon::text
