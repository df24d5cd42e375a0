// The detector's patterns are written in the common syntax, where \d is any
// Unicode decimal digit, \s any White_Space character and \b a Unicode word
// boundary. PCRE2 gives these escapes other meanings (\s has U+180E in it,
// \b knows no marks or joiners), so patterns are rewritten with the pieces
// below before they are compiled.
#pragma once

#include <string>
#include <string_view>

namespace karvelon::text {

// \d: general category Nd.
inline constexpr std::string_view DIGIT_CLASS = "\\p{Nd}";

// \s: the White_Space code points, as a bracketed class. WHITE_SPACE_ITEMS is
// the same without the brackets, for use inside another class.
inline constexpr std::string_view WHITE_SPACE_ITEMS =
    "\\x{9}-\\x{D}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}";
inline constexpr std::string_view WHITE_SPACE_CLASS =
    "[\\x{9}-\\x{D}\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}"
    "\\x{202F}\\x{205F}\\x{3000}]";

// A word character for \b: Alphabetic, a mark, a decimal digit, a connector
// punctuation, zero-width non-joiner or joiner.
inline constexpr std::string_view WORD_CLASS =
    "[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}]";

// \b: a word character on exactly one side.
inline constexpr std::string_view WORD_BOUNDARY =
    "(?:(?<=[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])"
    "(?![\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])"
    "|(?<![\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])"
    "(?=[\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}]))";

// No word character just before / just after the current position. Where the
// next item can only match a word character, NOT_WORD_BEFORE alone means \b
// (and leaves PCRE2's start-of-match optimisation working); likewise
// NOT_WORD_AFTER after an item that only matches word characters.
inline constexpr std::string_view NOT_WORD_BEFORE =
    "(?<![\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])";
inline constexpr std::string_view NOT_WORD_AFTER =
    "(?![\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}])";

// Rewrites a pattern of the common syntax into PCRE2 syntax: \d, \s and \b
// outside brackets, \d and \s inside them. Every other item is copied as it
// is (\D, \S, \B and \w are not rewritten: no pattern here uses them).
std::string unicode_pattern(std::string_view common);

}  // namespace karvelon::text
