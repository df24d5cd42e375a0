// Putting the personal data back in place of the placeholders.
#include <cstring>
#include <unordered_map>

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

}  // namespace

std::optional<std::string> restore_bracketed(std::string_view protected_text,
                                             const EntityMapping& mapping) {
  std::unordered_map<std::string_view, std::string_view> values;
  values.reserve(mapping.mappings.size());
  for (const MappingEntry& entry : mapping.mappings) {
    if (!is_bracketed(entry.placeholder) || has_bracket(entry.original_value)) return std::nullopt;
    values.try_emplace(entry.placeholder, entry.original_value);  // the first entry wins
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
    if (const auto value = values.find(token); value != values.end()) {
      out.append(protected_text.substr(copied, open - copied));
      out.append(value->second);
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
