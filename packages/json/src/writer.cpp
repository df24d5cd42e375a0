#include "karvelon/json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace karvelon::json {

namespace {

// The letter of the two-character escape of each byte that has one.
constexpr std::array<char, 256> SHORT_ESCAPES = [] {
  std::array<char, 256> letters{};
  letters['"'] = '"';
  letters['\\'] = '\\';
  letters['\b'] = 'b';
  letters['\t'] = 't';
  letters['\n'] = 'n';
  letters['\f'] = 'f';
  letters['\r'] = 'r';
  return letters;
}();

// Writes the escape of the byte `c` (one that needs escaping) at `out`;
// returns the end of what was written (2 or 6 bytes).
char* write_escape(char* out, unsigned char c) {
  static constexpr char hex[] = "0123456789abcdef";
  out[0] = '\\';
  if (const char letter = SHORT_ESCAPES[c]; letter != 0) {
    out[1] = letter;
    return out + 2;
  }
  out[1] = 'u';
  out[2] = '0';
  out[3] = '0';
  out[4] = hex[c >> 4];
  out[5] = hex[c & 0xF];
  return out + 6;
}

// Text is escaped in pieces of this size into room for the worst case (six
// bytes for each) plus one block, so that whole 16-byte blocks can be
// stored before looking at them.
constexpr std::size_t PIECE = std::size_t{1} << 16;
constexpr std::size_t BLOCK = 16;

// Escapes [p, end) at `out`, which has room for 6 * (end - p) + BLOCK
// bytes; returns the end of what was written. Bytes up to `readable_end`
// (at or past `end`) may be read: while a whole block can be read from p,
// the text's last bytes are examined as a block too, the bits past `end`
// set aside.
char* escape_piece(const char* p, const char* const end, char* out, const char* const readable_end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  while (p < end && readable_end - p >= static_cast<std::ptrdiff_t>(BLOCK)) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Stored whole; bytes from the first one that needs escaping on are
    // written over.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(x, last_control), x);
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), control);
    const std::ptrdiff_t left = end - p;
    const unsigned inside = left >= static_cast<std::ptrdiff_t>(BLOCK) ? 0xFFFFu : (1u << left) - 1;
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) & inside;
    if (mask == 0) {
      const std::ptrdiff_t step = std::min(left, static_cast<std::ptrdiff_t>(BLOCK));
      p += step;
      out += step;
      continue;
    }
    const auto plain = static_cast<std::size_t>(__builtin_ctz(mask));
    out = write_escape(out + plain, static_cast<unsigned char>(p[plain]));
    p += plain + 1;
  }
#else
  (void)readable_end;
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) {
      out = write_escape(out, c);
    } else {
      *out++ = static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

void append_string(std::string& out, std::string_view text) {
  // Room for the text, its quotation marks and the first piece's worst case.
  out.reserve(out.size() + text.size() + 2 + 5 * std::min(PIECE, text.size()) + BLOCK);
  out.push_back('"');
  append_escaped(out, text);
  out.push_back('"');
}

void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t from = 0; from < text.size(); from += PIECE) {
    const std::size_t size = std::min(PIECE, text.size() - from);
    const std::size_t written = out.size();
    out.resize_and_overwrite(written + 6 * size + BLOCK, [&](char* data, std::size_t) {
      const char* piece = text.data() + from;
      return static_cast<std::size_t>(escape_piece(piece, piece + size, data + written, piece + size) - data);
    });
  }
}

char* write_string(char* out, std::string_view text) {
  return write_string_in(out, text, text.data() + text.size());
}

char* write_string_in(char* out, std::string_view text, const char* readable_end) {
  *out++ = '"';
  out = escape_piece(text.data(), text.data() + text.size(), out, readable_end);
  *out++ = '"';
  return out;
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
