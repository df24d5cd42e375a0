#include "karvelon/json/writer.hpp"

#include <charconv>

#include "byte_scan.hpp"

namespace karvelon::json {

void append_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* stop = detail::find_escape_needed(p, end);
    out.append(p, stop);
    if (stop == end) break;
    const auto c = static_cast<unsigned char>(*stop);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\f': out.append("\\f"); break;
      case '\r': out.append("\\r"); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
    p = stop + 1;
  }
  out.push_back('"');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_element_.empty()) return;
  if (has_element_.back()) {
    out_.push_back(',');
  } else {
    has_element_.back() = true;
  }
}

Writer& Writer::begin_object() {
  before_value();
  out_.push_back('{');
  has_element_.push_back(false);
  return *this;
}

Writer& Writer::end_object() {
  out_.push_back('}');
  has_element_.pop_back();
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_.push_back('[');
  has_element_.push_back(false);
  return *this;
}

Writer& Writer::end_array() {
  out_.push_back(']');
  has_element_.pop_back();
  return *this;
}

Writer& Writer::key(std::string_view name) {
  before_value();
  append_string(out_, name);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  before_value();
  append_string(out_, text);
  return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t value) {
  before_value();
  char digits[20];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, result.ptr);
  return *this;
}

Writer& Writer::boolean(bool value) {
  before_value();
  out_.append(value ? "true" : "false");
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_.append("null");
  return *this;
}

Writer& Writer::value(const Value& root) {
  // Iterative, so that no nesting depth can exhaust the stack: each entry is
  // an open container and the index of its next element or member.
  struct Open {
    const Value* container;
    std::size_t next;
  };
  std::vector<Open> open;
  const Value* current = &root;
  for (;;) {
    if (current != nullptr) {
      switch (current->kind) {
        case Kind::Null: null(); break;
        case Kind::Boolean: boolean(current->boolean); break;
        case Kind::Integer:
        case Kind::Number:
          before_value();
          out_.append(current->text);
          break;
        case Kind::String: string(current->text); break;
        case Kind::Array:
          begin_array();
          open.push_back({current, 0});
          break;
        case Kind::Object:
          begin_object();
          open.push_back({current, 0});
          break;
      }
      current = nullptr;
    }
    if (open.empty()) return *this;
    Open& top = open.back();
    if (top.container->kind == Kind::Array) {
      if (top.next < top.container->elements.size()) {
        current = &top.container->elements[top.next++];
        continue;
      }
      end_array();
    } else {
      if (top.next < top.container->members.size()) {
        const Member& member = top.container->members[top.next++];
        key(member.key);
        current = &member.value;
        continue;
      }
      end_object();
    }
    open.pop_back();
  }
}

std::string write(const Value& value) {
  Writer writer;
  writer.value(value);
  return std::move(writer).take();
}

}  // namespace karvelon::json
