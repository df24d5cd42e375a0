// Putting the personal data back in place of the placeholders.
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "karvelon/json/writer.hpp"
#include "karvelon/pseudonymization/entity_mapping.hpp"
#include "restore_forms.hpp"

namespace karvelon::pseudonymization {

namespace {

// Whether JSON writes the byte as an escape.
bool escaped_byte(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// Whether JSON writes some byte of `text` as an escape: eight bytes a step
// (a zero byte of w ^ '"' or w ^ '\\', or a byte below 0x20; each test is
// exact for the question whether any byte has it), the rest one by one.
bool needs_escape(std::string_view text) {
  constexpr std::uint64_t ONES = 0x0101010101010101;
  constexpr std::uint64_t HIGH = 0x8080808080808080;
  auto has_zero = [](std::uint64_t v) { return (v - ONES) & ~v & HIGH; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    const std::uint64_t below_space = (w - ONES * 0x20) & ~w & HIGH;
    if ((has_zero(w ^ (ONES * '"')) | has_zero(w ^ (ONES * '\\')) | below_space) != 0) return true;
  }
  for (; i < text.size(); ++i) {
    if (escaped_byte(static_cast<unsigned char>(text[i]))) return true;
  }
  return false;
}

// Length of the character that starts at `pos`: the length of its UTF-8
// sequence when it is a well-formed one, otherwise the single byte.
std::size_t character_length(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  if (pos + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// An empty placeholder occurs at every character boundary: the value goes in
// before every character and once more at the end.
std::string insert_everywhere(std::string_view text, std::string_view value) {
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = character_length(text, pos);
    out.append(value);
    out.append(text.substr(pos, length));
    pos += length;
  }
  out.append(value);
  return out;
}

std::string replace_all(std::string_view text, std::string_view placeholder,
                        std::string_view value) {
  std::size_t count = 0;
  for (std::size_t hit = text.find(placeholder); hit != std::string_view::npos;
       hit = text.find(placeholder, hit + placeholder.size())) {
    ++count;
  }
  std::string out;
  out.reserve(text.size() - count * placeholder.size() + count * value.size());
  std::size_t from = 0;
  for (std::size_t hit = text.find(placeholder); hit != std::string_view::npos;
       hit = text.find(placeholder, from)) {
    out.append(text.substr(from, hit - from));
    out.append(value);
    from = hit + placeholder.size();
  }
  out.append(text.substr(from));
  return out;
}

bool has_bracket(std::string_view text) {
  for (const char c : text) {
    if (c == '[' || c == ']') return true;
  }
  return false;
}

// "[" + characters other than brackets + "]".
bool is_bracketed(std::string_view placeholder) {
  return placeholder.size() >= 2 && placeholder.front() == '[' && placeholder.back() == ']' &&
         !has_bracket(placeholder.substr(1, placeholder.size() - 2));
}

// The first bracket in [p, end), or `end`.
const char* next_bracket(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i opening = _mm_set1_epi8('[');
  const __m128i closing = _mm_set1_epi8(']');
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, opening), _mm_cmpeq_epi8(v, closing)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  for (; p != end; ++p) {
    if (*p == '[' || *p == ']') return p;
  }
  return end;
}

// The first entry of each placeholder: open addressing over a power-of-two
// table of 8-byte slots, each the entry's index (plus one; zero is an empty
// slot) and 32 bits of its placeholder's hash. A placeholder is hashed from
// its length and its first and last eight bytes.
class PlaceholderTable {
 public:
  explicit PlaceholderTable(std::span<const EntryView> entries) : entries_(entries) {
    std::size_t size = 8;
    while (size < 2 * entries.size()) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
  }

  // Keeps the first entry given for a placeholder; false when there was one.
  bool add(std::uint32_t index) {
    const std::string_view placeholder = entries_[index].placeholder;
    const std::uint64_t h = hash(placeholder);
    for (std::size_t i = static_cast<std::size_t>(h);; ++i) {
      std::uint64_t& slot = slots_[i & mask_];
      if (slot == 0) {
        slot = (h & TAG) | (std::uint64_t{index} + 1);
        return true;
      }
      if ((slot & TAG) == (h & TAG) && entry(slot).placeholder == placeholder) return false;
    }
  }

  // The first entry whose placeholder is `token`, or nullptr.
  const EntryView* find(std::string_view token) const {
    const std::uint64_t h = hash(token);
    for (std::size_t i = static_cast<std::size_t>(h);; ++i) {
      const std::uint64_t slot = slots_[i & mask_];
      if (slot == 0) return nullptr;
      if ((slot & TAG) == (h & TAG) && entry(slot).placeholder == token) return &entry(slot);
    }
  }

 private:
  static constexpr std::uint64_t TAG = 0xFFFFFFFF00000000ULL;

  const EntryView& entry(std::uint64_t slot) const {
    return entries_[static_cast<std::size_t>((slot & ~TAG) - 1)];
  }

  static std::uint64_t load(const char* p, std::size_t n) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    return word;
  }

  static std::uint64_t hash(std::string_view bytes) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (n >= 8) {
      first = load(p, 8);
      last = load(p + n - 8, 8);
    } else if (n >= 4) {
      first = load(p, 4) | (load(p + n - 4, 4) << 32);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        first |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
      }
    }
    const std::uint64_t h = (first * 0x9E3779B97F4A7C15ULL) ^ (last * 0xC2B2AE3D27D4EB4FULL) ^ n;
    return h ^ (h >> 29);
  }

  std::span<const EntryView> entries_;
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
};

}  // namespace

std::vector<EntryView> views_of(const EntityMapping& mapping) {
  std::vector<EntryView> entries;
  entries.reserve(mapping.mappings.size());
  for (const MappingEntry& entry : mapping.mappings) {
    entries.push_back({entry.placeholder, entry.original_value});
  }
  return entries;
}

namespace {

// The one-pass restore; `append_value` puts a value after the text so far.
template <class AppendValue>
std::optional<std::string> restore_bracketed_with(std::string_view protected_text,
                                                  std::span<const EntryView> entries, bool shape_known,
                                                  AppendValue append_value) {
  // Entries are numbered in 32 bits in the table.
  if (entries.size() >= std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  PlaceholderTable values(entries);
  bool distinct = true;  // no placeholder in two entries
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!shape_known &&
        (!is_bracketed(entries[i].placeholder) || has_bracket(entries[i].original_value))) {
      return std::nullopt;
    }
    distinct = values.add(static_cast<std::uint32_t>(i)) && distinct;  // the first entry wins
  }
  std::string out;
  out.reserve(protected_text.size() + protected_text.size() / 4);
  const char* const end = protected_text.data() + protected_text.size();
  const char* copied = protected_text.data();  // the text before this is in `out`
  // A protected text brings its placeholders in for the first time in the
  // order of the entries: the entry after the last one met so is tried
  // before the table. With distinct placeholders, an entry whose
  // placeholder is the token is the first such entry.
  std::size_t next = 0;
  // Each token is an opening bracket and the next bracket after it, when
  // that is a closing one; a closing bracket outside a token is text.
  for (const char* from = copied; from != end;) {
    const auto* open =
        static_cast<const char*>(std::memchr(from, '[', static_cast<std::size_t>(end - from)));
    if (open == nullptr) break;
    const char* close = next_bracket(open + 1, end);
    if (close == end) break;
    if (*close == '[') return std::nullopt;  // "[" then "["
    const std::string_view token(open, static_cast<std::size_t>(close + 1 - open));
    const EntryView* found = nullptr;
    if (distinct && next < entries.size() && entries[next].placeholder == token) {
      found = &entries[next++];
    } else {
      found = values.find(token);
    }
    if (found != nullptr) {
      out.append(copied, open);
      append_value(out, static_cast<std::size_t>(found - entries.data()));
      copied = close + 1;
    }
    from = close + 1;
  }
  out.append(copied, end);
  return out;
}

}  // namespace

std::optional<std::string> restore_bracketed_entries(std::string_view protected_text,
                                                     std::span<const EntryView> entries,
                                                     bool shape_known) {
  return restore_bracketed_with(protected_text, entries, shape_known, [&](std::string& out, std::size_t i) {
    out.append(entries[i].original_value);
  });
}

std::optional<std::string> restore_bracketed_json(std::string_view protected_json,
                                                  std::span<const EntryView> entries, bool shape_known,
                                                  const std::vector<std::size_t>* escaped) {
  // Which values may hold a byte JSON escapes; no placeholder may.
  std::vector<bool> value_to_check(entries.size(), escaped == nullptr);
  if (escaped == nullptr) {
    for (const EntryView& entry : entries) {
      if (needs_escape(entry.placeholder)) return std::nullopt;
    }
  } else {
    for (const std::size_t string : *escaped) {
      const std::size_t i = string / 2;
      if (i >= entries.size()) return std::nullopt;
      if (string % 2 == 1) {
        value_to_check[i] = true;
      } else if (needs_escape(entries[i].placeholder)) {
        return std::nullopt;
      }
    }
  }
  return restore_bracketed_with(protected_json, entries, shape_known, [&](std::string& out, std::size_t i) {
    const std::string_view value = entries[i].original_value;
    if (value_to_check[i] && needs_escape(value)) {
      json::append_escaped(out, value);
    } else {
      out.append(value);
    }
  });
}

std::optional<std::string> restore_bracketed(std::string_view protected_text,
                                             const EntityMapping& mapping) {
  return restore_bracketed_entries(protected_text, views_of(mapping));
}

std::string restore_entries(std::string_view protected_text, std::span<const EntryView> entries,
                            bool shape_known) {
  if (auto restored = restore_bracketed_entries(protected_text, entries, shape_known)) {
    return std::move(*restored);
  }
  return restore_sequential_entries(protected_text, entries);
}

std::string restore(std::string_view protected_text, const EntityMapping& mapping) {
  return restore_entries(protected_text, views_of(mapping));
}

std::string restore_sequential(std::string_view protected_text, const EntityMapping& mapping) {
  return restore_sequential_entries(protected_text, views_of(mapping));
}

std::string restore_sequential_entries(std::string_view protected_text,
                                       std::span<const EntryView> entries) {
  // The text so far: the input until an entry changes it.
  std::string current;
  bool changed = false;
  for (const EntryView& entry : entries) {
    const std::string_view text = changed ? std::string_view(current) : protected_text;
    if (entry.placeholder.empty()) {
      current = insert_everywhere(text, entry.original_value);
    } else if (text.find(entry.placeholder) != std::string_view::npos) {
      current = replace_all(text, entry.placeholder, entry.original_value);
    } else {
      continue;
    }
    changed = true;
  }
  if (!changed) return std::string(protected_text);
  return current;
}

}  // namespace karvelon::pseudonymization
