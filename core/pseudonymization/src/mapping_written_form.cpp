// Reading a mapping's plaintext in the form `to_json` writes, without a tree:
// one pass checks the shape and finds the strings, a second decodes the few
// strings with escapes in place (an escape is never shorter than what it
// stands for).
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "karvelon/text/utf8.hpp"
#include "restore_forms.hpp"

namespace karvelon::pseudonymization {

namespace {

constexpr std::string_view OPENING = R"({"mappings":[)";
constexpr std::string_view CLOSING = "]}";
constexpr std::string_view ENTRY_START = R"({"placeholder":)";
constexpr std::string_view ENTRY_MIDDLE = R"(,"original_value":)";

// First byte in [p, end) that ends a plain run inside a JSON string: a
// quotation mark, a reverse solidus or a control byte (below 0x20).
const char* find_stop(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i last_control = _mm_set1_epi8(0x1F);
  while (end - p >= 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(x, last_control), x);
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)), control);
    const int mask = _mm_movemask_epi8(hit);
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  for (; p < end; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\' || c < 0x20) return p;
  }
  return end;
}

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

// A string found by the first pass: its contents between the quotation marks.
struct Found {
  char* begin;
  char* end;
  bool escaped;
};

class ShapeReader {
 public:
  explicit ShapeReader(std::span<char> text)
      : p_(text.data()), end_(text.data() + text.size()) {}

  bool literal(std::string_view expected) {
    if (static_cast<std::size_t>(end_ - p_) < expected.size() ||
        std::memcmp(p_, expected.data(), expected.size()) != 0) {
      return false;
    }
    p_ += expected.size();
    return true;
  }

  bool next_is(char c) const { return p_ != end_ && *p_ == c; }
  void skip() { ++p_; }
  bool at_end() const { return p_ == end_; }
  // Whether a string read so far had a "\u" escape.
  bool unicode_escape() const { return unicode_escape_; }

  // A string at p_; its contents go to `found`.
  bool string(Found& found) {
    if (!next_is('"')) return false;
    ++p_;
    found = {p_, nullptr, false};
    for (;;) {
      p_ += find_stop(p_, end_) - p_;
      if (p_ == end_) return false;
      if (*p_ == '"') break;
      if (*p_ != '\\') return false;  // a control byte
      const Escape escape = escape_at(p_, end_);
      if (escape.length == 0) return false;
      found.escaped = true;
      unicode_escape_ = unicode_escape_ || p_[1] == 'u';
      p_ += escape.length;
    }
    found.end = p_;
    ++p_;
    return true;
  }

 private:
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

std::string_view decoded(const Found& found) {
  char* end = found.escaped ? decode_in_place(found.begin, found.end) : found.end;
  return {found.begin, static_cast<std::size_t>(end - found.begin)};
}

}  // namespace

std::optional<WrittenForm> read_written_form(std::span<char> plaintext) {
  // The general reader refuses any text that is not UTF-8; every byte the
  // checks below look at is ASCII, so this one test covers the strings.
  if (!text::is_valid_utf8(std::string_view(plaintext.data(), plaintext.size()))) {
    return std::nullopt;
  }
  ShapeReader reader(plaintext);
  std::vector<Found> strings;
  if (!reader.literal(OPENING)) return std::nullopt;
  if (!reader.next_is(']')) {
    for (;;) {
      Found placeholder{};
      Found value{};
      if (!reader.literal(ENTRY_START) || !reader.string(placeholder) ||
          !reader.literal(ENTRY_MIDDLE) || !reader.string(value) || !reader.next_is('}')) {
        return std::nullopt;
      }
      reader.skip();
      strings.push_back(placeholder);
      strings.push_back(value);
      if (!reader.next_is(',')) break;
      reader.skip();
    }
  }
  if (!reader.literal(CLOSING) || !reader.at_end()) return std::nullopt;

  // Outside the strings the text holds one bracket of each kind, and only a
  // "\u" escape can stand for a bracket: without one, the brackets of the
  // entries are those of the text less two (counted before it changes).
  const bool counted = !reader.unicode_escape();
  const Brackets count = counted ? count_brackets(plaintext.data(), plaintext.data() + plaintext.size())
                                 : Brackets{};

  // The shape holds: only now is the text changed.
  WrittenForm form;
  form.entries.reserve(strings.size() / 2);
  for (std::size_t i = 0; i < strings.size(); i += 2) {
    form.entries.push_back({decoded(strings[i]), decoded(strings[i + 1])});
  }
  // With one bracket of each kind per entry, and every placeholder starting
  // with "[" and ending with "]", those are the only ones in the entries.
  const std::size_t expected = form.entries.size() + 1;
  form.bracketed = counted && count.opening == expected && count.closing == expected &&
                   std::ranges::all_of(form.entries, [](const EntryView& entry) {
                     return entry.placeholder.size() >= 2 && entry.placeholder.front() == '[' &&
                            entry.placeholder.back() == ']';
                   });
  return form;
}

}  // namespace karvelon::pseudonymization
