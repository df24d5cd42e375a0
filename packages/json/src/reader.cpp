#include "karvelon/json/reader.hpp"

#include <cstring>
#include <utility>
#include <vector>

#include "byte_scan.hpp"

namespace karvelon::json {
namespace {

// One open array or object: the value being filled and, for an object, the
// key of the member whose value is being read.
struct Frame {
  Value value;
  std::string key;
};

bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (cp >> 6)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 2);
  } else if (cp < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (cp >> 12)),
                          static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (cp >> 18)),
                          static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 4);
  }
}

// Reads one document without recursion: open arrays and objects live on an
// explicit stack that never grows past the nesting limit.
class Reader {
 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  std::expected<Value, ReadError> read() {
    Value root;
    if (!read_document(root)) return std::unexpected(std::move(error_));
    return root;
  }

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
    std::vector<Frame> stack;
    skip_whitespace();
    for (;;) {
      // A value starts here.
      Value value;
      if (p_ == end_) return fail("value expected, input ended");
      const char c = *p_;
      if (c == '[' || c == '{') {
        if (stack.size() >= MAX_DEPTH) return fail("nesting too deep");
        ++p_;
        Frame& frame = stack.emplace_back();
        frame.value.kind = c == '[' ? Kind::Array : Kind::Object;
        skip_whitespace();
        const char close = c == '[' ? ']' : '}';
        if (p_ < end_ && *p_ == close) {
          ++p_;
          value = std::move(frame.value);
          stack.pop_back();
        } else {
          if (c == '{' && !read_key(frame.key)) return false;
          continue;
        }
      } else if (!read_scalar(value)) {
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
        Frame& frame = stack.back();
        const bool is_array = frame.value.kind == Kind::Array;
        if (is_array) {
          frame.value.elements.push_back(std::move(value));
        } else {
          frame.value.members.push_back(Member{std::move(frame.key), std::move(value)});
        }
        skip_whitespace();
        if (p_ == end_) return fail(is_array ? "']' expected" : "'}' expected");
        if (*p_ == ',') {
          ++p_;
          skip_whitespace();
          if (!is_array && !read_key(frame.key)) return false;
          break;  // the next element's value
        }
        if (*p_ != (is_array ? ']' : '}')) {
          return fail(is_array ? "',' or ']' expected" : "',' or '}' expected");
        }
        ++p_;
        value = std::move(frame.value);
        stack.pop_back();
      }
    }
  }

  // A member name, its colon and the whitespace up to the member's value.
  bool read_key(std::string& key) {
    if (p_ == end_ || *p_ != '"') return fail("member name expected");
    if (!read_string(key)) return false;
    skip_whitespace();
    if (p_ == end_ || *p_ != ':') return fail("':' expected");
    ++p_;
    skip_whitespace();
    return true;
  }

  bool read_scalar(Value& value) {
    switch (*p_) {
      case '"':
        value.kind = Kind::String;
        return read_string(value.text);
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
        if (*p_ == '-' || is_digit(*p_)) return read_number(value);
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
    value.text.assign(start, p_);
    return true;
  }

  // Reads the string whose opening quotation mark is at p_ into `out`. Plain
  // runs are found in bulk and appended whole; only escapes are decoded one
  // by one.
  bool read_string(std::string& out) {
    ++p_;
    out.clear();
    const char* run = p_;
    for (;;) {
      p_ = detail::find_string_stop(p_, end_);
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
          const std::size_t length = detail::utf8_sequence_length(p_, end_);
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
  bool read_escape(std::string& out) {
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
  bool read_unicode_escape(std::string& out) {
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
  ReadError error_;
};

}  // namespace

std::expected<Value, ReadError> parse(std::string_view text) { return Reader(text).read(); }

}  // namespace karvelon::json
