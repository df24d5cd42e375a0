// libFuzzer target for the strict JSON reader. Reading must never crash; an
// accepted input must be UTF-8, nest no deeper than the limit, and survive
// writing and reading back unchanged (strings decoded to the same bytes).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "karvelon/json/reader.hpp"
#include "karvelon/json/writer.hpp"
#include "karvelon/text/utf8.hpp"

namespace {

using karvelon::json::Kind;
using karvelon::json::Value;

void check(bool condition) {
  if (!condition) std::abort();
}

std::size_t depth_of(const Value& value) {
  std::size_t deepest = 0;
  for (const Value& element : value.elements) deepest = std::max(deepest, depth_of(element));
  for (const auto& member : value.members) deepest = std::max(deepest, depth_of(member.value));
  const bool container = value.kind == Kind::Array || value.kind == Kind::Object;
  return deepest + (container ? 1 : 0);
}

// Each decoded string, written alone and read back, gives the same bytes.
void check_strings(const Value& value) {
  if (value.kind == Kind::String) {
    std::string written;
    karvelon::json::append_string(written, value.text);
    const auto back = karvelon::json::parse(written);
    check(back.has_value() && back->kind == Kind::String && back->text == value.text);
  }
  for (const Value& element : value.elements) check_strings(element);
  for (const auto& member : value.members) {
    Value key;
    key.kind = Kind::String;
    key.text = member.key;
    check_strings(key);
    check_strings(member.value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = karvelon::json::parse(text);
  if (!value) {
    check(value.error().offset <= size);
    return 0;
  }
  check(karvelon::text::is_valid_utf8(text));
  check(depth_of(*value) <= karvelon::json::MAX_DEPTH);
  check_strings(*value);
  const std::string written = karvelon::json::write(*value);
  const auto again = karvelon::json::parse(written);
  check(again.has_value() && *again == *value);
  check(karvelon::json::write(*again) == written);
  return 0;
}
