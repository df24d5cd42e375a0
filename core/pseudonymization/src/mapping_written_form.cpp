// Reading a mapping's plaintext in the form `to_json` writes, without a tree:
// one pass checks the shape and the UTF-8 and finds the strings; then the
// few strings with escapes are decoded in place (an escape is never shorter
// than what it stands for).
#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "karvelon/json/string_scan.hpp"
#include "karvelon/text/utf8.hpp"
#include "restore_forms.hpp"

namespace karvelon::pseudonymization {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four hexadecimal digits at p (within end); -1 when they are not there.
long hex4(const char* p, const char* end) {
  if (end - p < 4) return -1;
  long value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit(p[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

// The escape at p (a reverse solidus): its length in the text and the
// character it stands for; length 0 when it is not a valid escape.
struct Escape {
  std::size_t length = 0;
  char32_t character = 0;
};

Escape escape_at(const char* p, const char* end) {
  if (end - p < 2) return {};
  switch (p[1]) {
    case '"': return {2, U'"'};
    case '\\': return {2, U'\\'};
    case '/': return {2, U'/'};
    case 'b': return {2, U'\b'};
    case 'f': return {2, U'\f'};
    case 'n': return {2, U'\n'};
    case 'r': return {2, U'\r'};
    case 't': return {2, U'\t'};
    case 'u': break;
    default: return {};
  }
  const long unit = hex4(p + 2, end);
  if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return {};
  if (unit < 0xD800 || unit > 0xDBFF) return {6, static_cast<char32_t>(unit)};
  // A high surrogate, which needs its low one.
  if (end - p < 8 || p[6] != '\\' || p[7] != 'u') return {};
  const long low = hex4(p + 8, end);
  if (low < 0xDC00 || low > 0xDFFF) return {};
  return {12, static_cast<char32_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00))};
}

class ShapeReader {
 public:
  explicit ShapeReader(std::span<char> text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  template <std::size_t N>
  bool literal(const char (&expected)[N]) {
    constexpr std::size_t size = N - 1;
    if (static_cast<std::size_t>(end_ - p_) < size || std::memcmp(p_, expected, size) != 0) {
      return false;
    }
    p_ += size;
    return true;
  }

  bool next_is(char c) const { return p_ != end_ && *p_ == c; }
  void skip() { ++p_; }
  bool at_end() const { return p_ == end_; }
  // Whether a string read so far had a "\u" escape.
  bool unicode_escape() const { return unicode_escape_; }

  // A string at p_: its contents as they stand in the text, and whether
  // they hold an escape.
  bool string(std::string_view& contents, bool& escaped) {
    if (!next_is('"')) return false;
    char* const first = ++p_;
    escaped = false;
    for (;;) {
      p_ += json::find_string_stop(p_, end_) - p_;
      if (p_ == end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c >= 0x80) {
        // One character, which must be well-formed.
        std::size_t length = 0;
        const std::string_view all(begin_, static_cast<std::size_t>(end_ - begin_));
        const char32_t decoded =
            text::decode_or_replacement(all, static_cast<std::size_t>(p_ - begin_), length);
        if (decoded == 0xFFFD && length == 1) return false;
        p_ += length;
        continue;
      }
      if (c != '\\') return false;  // a control byte
      const Escape escape = escape_at(p_, end_);
      if (escape.length == 0) return false;
      escaped = true;
      unicode_escape_ = unicode_escape_ || p_[1] == 'u';
      p_ += escape.length;
    }
    contents = {first, static_cast<std::size_t>(p_ - first)};
    ++p_;
    return true;
  }

 private:
  char* begin_;
  char* p_;
  char* end_;
  bool unicode_escape_ = false;
};

// Decodes the escapes of a checked string in place; returns its new end.
char* decode_in_place(char* begin, char* end) {
  char* out = begin;
  for (char* p = begin; p < end;) {
    if (*p != '\\') {
      *out++ = *p++;
      continue;
    }
    const Escape escape = escape_at(p, end);
    out += text::encode_utf8(escape.character, out);
    p += escape.length;
  }
  return out;
}

// How many opening and closing brackets [p, end) holds.
struct Brackets {
  std::size_t opening = 0;
  std::size_t closing = 0;
};

Brackets count_brackets(const char* p, const char* end) {
  Brackets count;
#if defined(__SSE2__)
  const __m128i opening = _mm_set1_epi8('[');
  const __m128i closing = _mm_set1_epi8(']');
  const __m128i zero = _mm_setzero_si128();
  auto sum = [&zero](__m128i counters) {
    const __m128i sums = _mm_sad_epu8(counters, zero);
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  };
  while (end - p >= 16) {
    // Byte counters, added up before any of them can pass 255.
    __m128i opened = zero;
    __m128i closed = zero;
    for (int step = 0; step < 255 && end - p >= 16; ++step, p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      opened = _mm_sub_epi8(opened, _mm_cmpeq_epi8(v, opening));
      closed = _mm_sub_epi8(closed, _mm_cmpeq_epi8(v, closing));
    }
    count.opening += sum(opened);
    count.closing += sum(closed);
  }
#endif
  for (; p != end; ++p) {
    count.opening += *p == '[' ? 1 : 0;
    count.closing += *p == ']' ? 1 : 0;
  }
  return count;
}

// The contents of a string with escapes, decoded where they lie.
std::string_view decoded(std::string_view contents) {
  // The plaintext is writable: the views only borrow it as read-only.
  char* const begin = const_cast<char*>(contents.data());
  char* const end = decode_in_place(begin, begin + contents.size());
  return {begin, static_cast<std::size_t>(end - begin)};
}

}  // namespace

std::optional<WrittenForm> read_written_form(std::span<char> plaintext) {
  // Every byte outside the strings is checked against ASCII literals and
  // every byte inside them is ASCII or part of a well-formed character, so
  // a text read here is UTF-8, as the general reader requires.
  ShapeReader reader(plaintext);
  WrittenForm form;
  // The texts of the entries as they stand in the text; the strings with
  // escapes by number (twice the entry's index, plus one for the value).
  form.entries.reserve(plaintext.size() / 64);
  std::vector<std::size_t> escaped;
  if (!reader.literal(R"({"mappings":[)")) return std::nullopt;
  if (!reader.next_is(']')) {
    for (;;) {
      EntryView entry;
      bool placeholder_escaped = false;
      bool value_escaped = false;
      if (!reader.literal(R"({"placeholder":)") ||
          !reader.string(entry.placeholder, placeholder_escaped) ||
          !reader.literal(R"(,"original_value":)") ||
          !reader.string(entry.original_value, value_escaped) || !reader.next_is('}')) {
        return std::nullopt;
      }
      reader.skip();
      if (placeholder_escaped) escaped.push_back(2 * form.entries.size());
      if (value_escaped) escaped.push_back(2 * form.entries.size() + 1);
      form.entries.push_back(entry);
      if (!reader.next_is(',')) break;
      reader.skip();
    }
  }
  if (!reader.literal("]}") || !reader.at_end()) return std::nullopt;

  // Outside the strings the text holds one bracket of each kind, and only a
  // "\u" escape can stand for a bracket: without one, the brackets of the
  // entries are those of the text less two (counted before it changes).
  const bool counted = !reader.unicode_escape();
  const Brackets count =
      counted ? count_brackets(plaintext.data(), plaintext.data() + plaintext.size()) : Brackets{};

  // The shape holds: only now is the text changed.
  for (const std::size_t string : escaped) {
    EntryView& entry = form.entries[string / 2];
    std::string_view& contents = string % 2 == 0 ? entry.placeholder : entry.original_value;
    contents = decoded(contents);
  }
  // With one bracket of each kind per entry, and every placeholder starting
  // with "[" and ending with "]", those are the only ones in the entries.
  const std::size_t expected = form.entries.size() + 1;
  form.bracketed = counted && count.opening == expected && count.closing == expected &&
                   std::ranges::all_of(form.entries, [](const EntryView& entry) {
                     return entry.placeholder.size() >= 2 && entry.placeholder.front() == '[' &&
                            entry.placeholder.back() == ']';
                   });
  form.escaped = std::move(escaped);
  return form;
}

}  // namespace karvelon::pseudonymization
