// A JSON value as read by the strict reader: every member of an object is
// kept in document order, duplicates included, so callers decide what a
// repeated key means. Numbers keep their lexeme; integers (no fraction, no
// exponent) are told apart from other numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace karvelon::json {

enum class Kind : std::uint8_t { Null, Boolean, Integer, Number, String, Array, Object };

struct Value;

struct Member;

struct Value {
  Kind kind = Kind::Null;
  bool boolean = false;
  // String: the decoded text (UTF-8). Integer and Number: the lexeme as written.
  std::string text;
  std::vector<Value> elements;   // Array
  std::vector<Member> members;   // Object, in document order, duplicates kept

  bool is_null() const { return kind == Kind::Null; }
  bool is_string() const { return kind == Kind::String; }
  bool is_object() const { return kind == Kind::Object; }
  bool is_array() const { return kind == Kind::Array; }

  // Integer lexeme read as an unsigned value; nothing for negative numbers
  // ("-0" included), non-integers and values above the maximum.
  std::optional<std::uint64_t> as_unsigned() const;

  bool operator==(const Value&) const = default;
};

struct Member {
  std::string key;   // decoded
  Value value;

  bool operator==(const Member&) const = default;
};

}  // namespace karvelon::json
