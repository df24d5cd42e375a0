#include "karvelon/json/reader.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "karvelon/json/string_scan.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::json {
namespace {

// One open array or object: the value being filled and, for an object, the
// key of the member whose value is being read.
struct Frame {
  Value value;
  std::string key;
};

// In the shallow reading, also: whether this container stores anything at
// all (only the top-level one does), whether the element or member being read
// is stored, and how many elements have been read.
struct ShallowFrame : Frame {
  bool keeps_contents = true;
  bool keeps_next = true;
  std::size_t count = 0;
};

// Where the decoded bytes of a string go. A `std::string` keeps them;
// `Discard` drops them (the string is still checked in full); `BoundedName`
// keeps a member name only while it is no longer than `limit`, which is all
// that comparing it with a list of names needs.
struct Discard {
  void clear() {}
  void append(const char*, const char*) {}
  void append(const char*, std::size_t) {}
  void push_back(char) {}
};

class BoundedName {
 public:
  BoundedName(std::string& name, std::size_t limit) : name_(name), limit_(limit) {}

  void clear() {
    name_.clear();
    too_long_ = false;
  }
  void append(const char* first, const char* last) {
    append(first, static_cast<std::size_t>(last - first));
  }
  void append(const char* data, std::size_t size) {
    if (too_long_) return;
    if (size > limit_ - name_.size()) {
      too_long_ = true;
      name_.clear();
      return;
    }
    name_.append(data, size);
  }
  void push_back(char c) { append(&c, 1); }

  bool too_long() const { return too_long_; }

 private:
  std::string& name_;
  std::size_t limit_;
  bool too_long_ = false;
};

bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class Sink>
void append_utf8(Sink& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, text::encode_utf8(cp, bytes));
}

// Reads one document without recursion: open arrays and objects live on an
// explicit stack that never grows past the nesting limit. The shallow reader
// is the same code with the storing of dropped parts left out; with
// kShallow false every test of what to keep is compiled away.
template <bool kShallow>
class Reader {
  using StackFrame = std::conditional_t<kShallow, ShallowFrame, Frame>;

 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  Reader(std::string_view text, const Keep& keep) : Reader(text) {
    keep_ = keep;
    for (const std::string_view name : keep.members) {
      longest_name_ = std::max(longest_name_, name.size());
    }
  }

  std::expected<Value, ReadError> read() {
    Value root;
    if (!read_document(root)) return std::unexpected(std::move(error_));
    return root;
  }

  // Top-level array: its number of elements, once read() has succeeded.
  std::size_t top_level_elements() const { return top_level_elements_; }
  // Whether a kept member name occurred more than once.
  bool repeated_member() const { return repeated_member_; }

 private:
  bool fail(std::string reason) {
    error_.offset = static_cast<std::size_t>(p_ - begin_);
    error_.reason = std::move(reason);
    return false;
  }

  void skip_whitespace() {
    while (p_ < end_ && is_whitespace(*p_)) ++p_;
  }

  bool read_document(Value& root) {
    std::vector<StackFrame> stack;
    skip_whitespace();
    for (;;) {
      // A value starts here.
      Value value;
      if (p_ == end_) return fail("value expected, input ended");
      const char c = *p_;
      if (c == '[' || c == '{') {
        if (stack.size() >= MAX_DEPTH) return fail("nesting too deep");
        ++p_;
        StackFrame& frame = stack.emplace_back();
        frame.value.kind = c == '[' ? Kind::Array : Kind::Object;
        if constexpr (kShallow) frame.keeps_contents = stack.size() == 1;
        skip_whitespace();
        const char close = c == '[' ? ']' : '}';
        if (p_ < end_ && *p_ == close) {
          ++p_;
          value = std::move(frame.value);
          stack.pop_back();
        } else {
          if (c == '{') {
            if (!read_member_name(frame)) return false;
          } else {
            if constexpr (kShallow) frame.keeps_next = frame.keeps_contents && keep_.elements > 0;
          }
          continue;
        }
      } else if (!read_scalar_or_skip(stack, value)) {
        return false;
      }

      // A value is complete: hand it to the open container, then read what
      // follows it, closing containers as they end.
      for (;;) {
        if (stack.empty()) {
          skip_whitespace();
          if (p_ != end_) return fail("text after the value");
          root = std::move(value);
          return true;
        }
        StackFrame& frame = stack.back();
        const bool is_array = frame.value.kind == Kind::Array;
        bool store = true;
        if constexpr (kShallow) store = frame.keeps_next;
        if (store) {
          if (is_array) {
            frame.value.elements.push_back(std::move(value));
          } else if (Member* earlier = kShallow ? kept_member(frame) : nullptr) {
            // A kept name given again: one member per name, holding the
            // last value, so repeating a name costs no memory.
            earlier->value = std::move(value);
            repeated_member_ = true;
          } else {
            frame.value.members.push_back(Member{std::move(frame.key), std::move(value)});
          }
        }
        if constexpr (kShallow) ++frame.count;
        skip_whitespace();
        if (p_ == end_) return fail(is_array ? "']' expected" : "'}' expected");
        if (*p_ == ',') {
          ++p_;
          skip_whitespace();
          if (!is_array) {
            if (!read_member_name(frame)) return false;
          } else {
            if constexpr (kShallow) {
              frame.keeps_next = frame.keeps_contents && frame.count < keep_.elements;
            }
          }
          break;  // the next element's value
        }
        if (*p_ != (is_array ? ']' : '}')) {
          return fail(is_array ? "',' or ']' expected" : "',' or '}' expected");
        }
        ++p_;
        if constexpr (kShallow) {
          if (stack.size() == 1 && is_array) top_level_elements_ = frame.count;
        }
        value = std::move(frame.value);
        stack.pop_back();
      }
    }
  }

  // The member already kept under the name just read, if any.
  static Member* kept_member(StackFrame& frame) {
    for (Member& member : frame.value.members) {
      if (member.key == frame.key) return &member;
    }
    return nullptr;
  }

  // A scalar, stored unless the open container drops what it reads now.
  bool read_scalar_or_skip(const std::vector<StackFrame>& stack, Value& value) {
    if constexpr (kShallow) {
      if (!stack.empty() && !stack.back().keeps_next) return read_scalar<false>(value);
    }
    return read_scalar<true>(value);
  }

  // The name of the next member of the object `frame`, and whether that
  // member is stored: always when reading everything; in the shallow reading
  // only in the top-level object, for a listed name.
  bool read_member_name(StackFrame& frame) {
    if constexpr (!kShallow) {
      return read_key(frame.key);
    } else if (!frame.keeps_contents) {
      frame.keeps_next = false;
      Discard nowhere;
      return read_key(nowhere);
    } else {
      BoundedName name(frame.key, longest_name_);
      if (!read_key(name)) return false;
      frame.keeps_next =
          !name.too_long() &&
          std::find(keep_.members.begin(), keep_.members.end(), frame.key) != keep_.members.end();
      return true;
    }
  }

  // A member name, its colon and the whitespace up to the member's value.
  template <class Sink>
  bool read_key(Sink& key) {
    if (p_ == end_ || *p_ != '"') return fail("member name expected");
    if (!read_string(key)) return false;
    skip_whitespace();
    if (p_ == end_ || *p_ != ':') return fail("':' expected");
    ++p_;
    skip_whitespace();
    return true;
  }

  // A string, number or literal at p_, stored in `value` when kStore is true
  // and only checked otherwise.
  template <bool kStore>
  bool read_scalar(Value& value) {
    switch (*p_) {
      case '"':
        value.kind = Kind::String;
        if constexpr (kStore) {
          return read_string(value.text);
        } else {
          Discard nowhere;
          return read_string(nowhere);
        }
      case 't':
        value.kind = Kind::Boolean;
        value.boolean = true;
        return read_literal("true");
      case 'f':
        value.kind = Kind::Boolean;
        return read_literal("false");
      case 'n':
        return read_literal("null");
      default:
        if (*p_ == '-' || is_digit(*p_)) return read_number<kStore>(value);
        return fail("value expected");
    }
  }

  bool read_literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      return fail("unknown literal");
    }
    p_ += word.size();
    return true;
  }

  template <bool kStore>
  bool read_number(Value& value) {
    const char* const start = p_;
    bool integer = true;
    if (*p_ == '-') ++p_;
    if (p_ == end_ || !is_digit(*p_)) return fail("digit expected");
    if (*p_ == '0') {
      ++p_;
      if (p_ < end_ && is_digit(*p_)) return fail("leading zero");
    } else {
      while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    if (p_ < end_ && *p_ == '.') {
      integer = false;
      ++p_;
      if (p_ == end_ || !is_digit(*p_)) return fail("digit expected after '.'");
      while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      integer = false;
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_ || !is_digit(*p_)) return fail("digit expected in exponent");
      while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    value.kind = integer ? Kind::Integer : Kind::Number;
    if constexpr (kStore) value.text.assign(start, p_);
    return true;
  }

  // Reads the string whose opening quotation mark is at p_ into `out`. Plain
  // runs are found in bulk and appended whole; only escapes are decoded one
  // by one.
  template <class Sink>
  bool read_string(Sink& out) {
    ++p_;
    out.clear();
    const char* run = p_;
    for (;;) {
      p_ = find_string_stop(p_, end_);
      if (p_ == end_) return fail("unterminated string");
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        out.append(run, p_);
        ++p_;
        return true;
      }
      if (c >= 0x80) {
        // Non-ASCII: check each sequence in place and keep it in the run.
        do {
          const std::size_t length =
              text::well_formed_length(std::string_view(p_, static_cast<std::size_t>(end_ - p_)));
          if (length == 0) return fail("invalid UTF-8");
          p_ += length;
        } while (p_ < end_ && static_cast<unsigned char>(*p_) >= 0x80);
        continue;
      }
      if (c < 0x20) return fail("control character in string");
      out.append(run, p_);
      if (!read_escape(out)) return false;
      run = p_;
    }
  }

  // Decodes the escape at p_ (a reverse solidus) and appends its character.
  template <class Sink>
  bool read_escape(Sink& out) {
    ++p_;
    if (p_ == end_) return fail("unterminated escape");
    char decoded;
    switch (*p_) {
      case '"': decoded = '"'; break;
      case '\\': decoded = '\\'; break;
      case '/': decoded = '/'; break;
      case 'b': decoded = '\b'; break;
      case 'f': decoded = '\f'; break;
      case 'n': decoded = '\n'; break;
      case 'r': decoded = '\r'; break;
      case 't': decoded = '\t'; break;
      case 'u': return read_unicode_escape(out);
      default: return fail("unknown escape");
    }
    out.push_back(decoded);
    ++p_;
    return true;
  }

  // Four hexadecimal digits at p_; -1 when they are not there.
  long read_hex4() {
    if (end_ - p_ < 4) return -1;
    long value = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_digit(p_[i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    p_ += 4;
    return value;
  }

  // p_ is at the 'u' of "\uXXXX". A high surrogate must be followed by a
  // "\uXXXX" low surrogate; surrogates on their own are not characters.
  template <class Sink>
  bool read_unicode_escape(Sink& out) {
    ++p_;
    const long unit = read_hex4();
    if (unit < 0) return fail("four hex digits expected");
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone low surrogate");
    if (unit < 0xD800 || unit > 0xDBFF) {
      append_utf8(out, static_cast<char32_t>(unit));
      return true;
    }
    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return fail("lone high surrogate");
    p_ += 2;
    const long low = read_hex4();
    if (low < 0) return fail("four hex digits expected");
    if (low < 0xDC00 || low > 0xDFFF) return fail("high surrogate without low surrogate");
    append_utf8(out, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00)));
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  Keep keep_{};
  std::size_t longest_name_ = 0;
  std::size_t top_level_elements_ = 0;
  bool repeated_member_ = false;
  ReadError error_;
};

}  // namespace

std::expected<Value, ReadError> parse(std::string_view text) {
  return Reader<false>(text).read();
}

std::expected<Shallow, ReadError> parse_shallow(std::string_view text, const Keep& keep) {
  Reader<true> reader(text, keep);
  auto value = reader.read();
  if (!value) return std::unexpected(std::move(value.error()));
  return Shallow{std::move(*value), reader.top_level_elements(), reader.repeated_member()};
}

}  // namespace karvelon::json
