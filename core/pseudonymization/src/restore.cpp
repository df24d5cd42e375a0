// Putting the personal data back in place of the placeholders.
#include <cstdint>
#include <cstring>
#include <vector>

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

// Position of the first '[' or ']' at or after `from`, or text.size().
std::size_t next_bracket(std::string_view text, std::size_t from) {
  while (from < text.size() && text[from] != '[' && text[from] != ']') ++from;
  return from;
}

// The values by placeholder, first entry first: open addressing over a
// power-of-two table, hashed from the length and the first and last eight
// bytes (a placeholder is short; the comparison decides).
class PlaceholderTable {
 public:
  explicit PlaceholderTable(std::size_t entries) {
    std::size_t size = 8;
    while (size < 2 * entries) size *= 2;
    slots_.resize(size);
  }

  // Keeps the first value given for a placeholder.
  void add(std::string_view placeholder, std::string_view value) {
    for (std::size_t i = hash(placeholder);; ++i) {
      Slot& slot = slots_[i & (slots_.size() - 1)];
      if (!slot.used) {
        slot = {placeholder, value, true};
        return;
      }
      if (slot.placeholder == placeholder) return;
    }
  }

  const std::string_view* find(std::string_view token) const {
    for (std::size_t i = hash(token);; ++i) {
      const Slot& slot = slots_[i & (slots_.size() - 1)];
      if (!slot.used) return nullptr;
      if (slot.placeholder == token) return &slot.value;
    }
  }

 private:
  struct Slot {
    std::string_view placeholder;
    std::string_view value;
    bool used = false;
  };

  static std::size_t hash(std::string_view bytes) {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    if (bytes.size() >= 8) {
      std::memcpy(&first, bytes.data(), 8);
      std::memcpy(&last, bytes.data() + bytes.size() - 8, 8);
    } else {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        first |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * i);
      }
    }
    std::uint64_t h = (first * 0x9E3779B97F4A7C15ULL) ^ (last * 0xC2B2AE3D27D4EB4FULL) ^ bytes.size();
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
  }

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
  out.reserve(protected_text.size());
  std::size_t copied = 0;  // bytes of the text already in `out`
  std::size_t pos = 0;
  for (;;) {
    const void* found = std::memchr(protected_text.data() + pos, '[', protected_text.size() - pos);
    if (found == nullptr) break;
    const auto open = static_cast<std::size_t>(static_cast<const char*>(found) - protected_text.data());
    const std::size_t close = next_bracket(protected_text, open + 1);
    if (close == protected_text.size()) break;       // unclosed: no token from here on
    if (protected_text[close] == '[') return std::nullopt;  // "[" then "[": sequential form
    const std::string_view token = protected_text.substr(open, close + 1 - open);
    if (const std::string_view* value = values.find(token)) {
      out.append(protected_text.substr(copied, open - copied));
      out.append(*value);
      copied = close + 1;
    }
    pos = close + 1;
  }
  out.append(protected_text.substr(copied));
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
