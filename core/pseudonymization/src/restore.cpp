// Putting the personal data back in place of the placeholders.
#include "karvelon/pseudonymization/entity_mapping.hpp"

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

}  // namespace

std::string restore(std::string_view protected_text, const EntityMapping& mapping) {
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
