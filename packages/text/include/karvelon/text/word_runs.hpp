// Maximal runs of word characters: the characters of WORD_CLASS, the class
// that \b looks at. A pattern made only of word-character items with \b on
// both sides can only match a whole run, so such patterns can be decided
// run by run in one pass over the text.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "karvelon/text/utf8.hpp"

namespace karvelon::text {

// Whether WORD_CLASS (unicode_pattern.hpp) matches the character, answered
// from PCRE2's own Unicode tables: ASCII directly, the rest of the Basic
// Multilingual Plane from a table that PCRE2 fills on first use, and the
// other planes by running the class.
bool is_word_character(char32_t c);

// One run: bytes [start, end) of the text.
struct WordRun {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const WordRun&, const WordRun&) = default;
};

// The maximal runs of word characters that are at least `min_bytes` bytes
// long, left to right. The text is classified 64 bytes at a time, so the
// cost hardly depends on how many short words it holds.
std::vector<WordRun> word_runs(ValidUtf8 text, std::size_t min_bytes);

// Whether every byte is ASCII.
bool is_ascii(std::string_view bytes);

}  // namespace karvelon::text
