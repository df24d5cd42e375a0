// Putting the personal data back in place of the placeholders.
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "karvelon/pseudonymization/entity_mapping.hpp"
#include "restore_forms.hpp"

namespace karvelon::pseudonymization {

namespace {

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
  return text.find_first_of("[]") != std::string_view::npos;
}

// "[" + characters other than brackets + "]".
bool is_bracketed(std::string_view placeholder) {
  return placeholder.size() >= 2 && placeholder.front() == '[' && placeholder.back() == ']' &&
         !has_bracket(placeholder.substr(1, placeholder.size() - 2));
}

// The values by placeholder, first entry first: open addressing over a
// power-of-two table. A placeholder is keyed by its length and by its first
// and last bytes packed into two words; up to 16 bytes the key holds every
// byte, so equal keys are equal placeholders and only longer ones are
// compared byte by byte.
class PlaceholderTable {
 public:
  explicit PlaceholderTable(std::size_t entries) {
    std::size_t size = 8;
    while (size < 2 * entries) size *= 2;
    slots_.resize(size);
  }

  // Keeps the first value given for a placeholder.
  void add(std::string_view placeholder, std::string_view value) {
    const Key key = key_of(placeholder);
    for (std::size_t i = key.hash();; ++i) {
      Slot& slot = slots_[i & (slots_.size() - 1)];
      if (!slot.used) {
        slot = {key, placeholder, value, true};
        return;
      }
      if (slot.key == key && slot.placeholder == placeholder) return;
    }
  }

  const std::string_view* find(std::string_view token) const {
    const Key key = key_of(token);
    for (std::size_t i = key.hash();; ++i) {
      const Slot& slot = slots_[i & (slots_.size() - 1)];
      if (!slot.used) return nullptr;
      if (slot.key == key && (token.size() <= 16 || slot.placeholder == token)) return &slot.value;
    }
  }

 private:
  struct Key {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::size_t size = 0;
    friend bool operator==(const Key&, const Key&) = default;
    std::size_t hash() const {
      std::uint64_t h = (first * 0x9E3779B97F4A7C15ULL) ^ (last * 0xC2B2AE3D27D4EB4FULL) ^ size;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };

  static std::uint64_t load(const char* p, std::size_t n) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, n);
    return word;
  }

  static Key key_of(std::string_view bytes) {
    const char* p = bytes.data();
    const std::size_t n = bytes.size();
    Key key;
    key.size = n;
    if (n >= 8) {
      key.first = load(p, 8);
      key.last = load(p + n - 8, 8);
    } else if (n >= 4) {
      key.first = load(p, 4) | (load(p + n - 4, 4) << 32);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        key.first |= std::uint64_t{static_cast<unsigned char>(p[i])} << (8 * i);
      }
    }
    return key;
  }

  struct Slot {
    Key key;
    std::string_view placeholder;
    std::string_view value;
    bool used = false;
  };

  std::vector<Slot> slots_;
};

}  // namespace

std::optional<std::string> restore_bracketed(std::string_view protected_text,
                                             const EntityMapping& mapping) {
  PlaceholderTable values(mapping.mappings.size());
  for (const MappingEntry& entry : mapping.mappings) {
    if (!is_bracketed(entry.placeholder) || has_bracket(entry.original_value)) return std::nullopt;
    values.add(entry.placeholder, entry.original_value);  // the first entry wins
  }
  std::string out;
  out.reserve(protected_text.size() + protected_text.size() / 4);
  std::size_t copied = 0;  // bytes of the text already in `out`
  constexpr std::size_t NONE = std::string_view::npos;
  std::size_t open = NONE;  // the last '[' not yet followed by a bracket
  // Called for every bracket, in text order; false on "[" then "[".
  auto bracket = [&](std::size_t at) {
    if (protected_text[at] == '[') {
      if (open != NONE) return false;
      open = at;
      return true;
    }
    if (open == NONE) return true;  // a ']' outside any token
    const std::string_view token = protected_text.substr(open, at + 1 - open);
    if (const std::string_view* value = values.find(token)) {
      out.append(protected_text.data() + copied, open - copied);
      out.append(*value);
      copied = at + 1;
    }
    open = NONE;
    return true;
  };
  const std::size_t n = protected_text.size();
  std::size_t pos = 0;
#if defined(__SSE2__)
  const __m128i opening = _mm_set1_epi8('[');
  const __m128i closing = _mm_set1_epi8(']');
  for (; pos + 16 <= n; pos += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(protected_text.data() + pos));
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, opening), _mm_cmpeq_epi8(v, closing))));
    while (mask != 0) {
      if (!bracket(pos + static_cast<std::size_t>(__builtin_ctz(mask)))) return std::nullopt;
      mask &= mask - 1;
    }
  }
#endif
  for (; pos < n; ++pos) {
    if ((protected_text[pos] == '[' || protected_text[pos] == ']') && !bracket(pos)) {
      return std::nullopt;
    }
  }
  out.append(protected_text.data() + copied, n - copied);
  return out;
}

std::string restore(std::string_view protected_text, const EntityMapping& mapping) {
  if (auto restored = restore_bracketed(protected_text, mapping)) return std::move(*restored);
  return restore_sequential(protected_text, mapping);
}

std::string restore_sequential(std::string_view protected_text, const EntityMapping& mapping) {
  // The text so far: the input until an entry changes it.
  std::string current;
  bool changed = false;
  for (const MappingEntry& entry : mapping.mappings) {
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
