// Compact JSON writer: no whitespace anywhere; commas and colons placed by the
// writer. Strings are escaped exactly so: " as \", \ as \\, U+0008 U+0009
// U+000A U+000C U+000D as \b \t \n \f \r, every other character below U+0020
// as \u00xx (lowercase hex); everything else, / and U+007F and non-ASCII
// included, is copied as its UTF-8 bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "karvelon/json/value.hpp"

namespace karvelon::json {

// Appends `text` to `out` as a quoted, escaped JSON string.
void append_string(std::string& out, std::string_view text);

// Appends what append_string writes between the quotation marks.
void append_escaped(std::string& out, std::string_view text);

// The room write_string may need for `text`: six bytes a byte, the two
// quotation marks and one 16-byte block it may store past what it keeps.
constexpr std::size_t string_room(std::size_t text_size) { return 6 * text_size + 2 + 16; }

// Writes `text` as append_string does, quoted and escaped, at `out`, which
// has string_room(text.size()) bytes; returns the end of what it wrote.
// For short texts written into a buffer sized beforehand.
char* write_string(char* out, std::string_view text);

// The same for a text inside a larger buffer that may be read (not written)
// up to `readable_end`, at or past the text's end: the text's last bytes are
// then examined 16 at a time as well, reading past them as far as that. For
// many short texts cut from one document.
char* write_string_in(char* out, std::string_view text, const char* readable_end);

class Writer {
 public:
  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);        // inside an object, before a value
  Writer& string(std::string_view text);
  Writer& unsigned_integer(std::uint64_t value);
  Writer& boolean(bool value);
  Writer& null();
  // A whole value as read: members in their order, duplicates included;
  // Integer and Number are written as their lexeme.
  Writer& value(const Value& item);

  const std::string& text() const& { return out_; }
  std::string take() && { return std::move(out_); }

 private:
  void before_value();

  std::string out_;
  // One entry per open container: true once it holds a first element.
  std::vector<bool> has_element_;
  bool after_key_ = false;
};

// The compact text of `value`.
std::string write(const Value& value);

}  // namespace karvelon::json
