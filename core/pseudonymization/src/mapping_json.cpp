// The plaintext form of a mapping: writing (object form) and reading (object
// or positional array form).
#include <optional>
#include <utility>

#include "karvelon/json/reader.hpp"
#include "karvelon/json/writer.hpp"
#include "karvelon/pseudonymization/entity_mapping.hpp"

namespace karvelon::pseudonymization {

namespace {

// The one failure of reading, whatever went wrong.
const std::unexpected<crypto::DecryptionError> kInvalid{crypto::DecryptionError{}};

// Moves the strings out of the parsed tree, so `item` is left emptied. An array must hold exactly
// two strings; an object must hold each of the two keys once, each with a string value.
std::expected<MappingEntry, crypto::DecryptionError> read_entry(json::Value& item) {
  MappingEntry entry;
  if (item.is_array()) {
    // Positional form: [placeholder, original_value].
    if (item.elements.size() != 2 || !item.elements[0].is_string() ||
        !item.elements[1].is_string()) {
      return kInvalid;
    }
    entry.placeholder = std::move(item.elements[0].text);
    entry.original_value = std::move(item.elements[1].text);
    return entry;
  }
  if (!item.is_object()) return kInvalid;
  bool has_placeholder = false;
  bool has_original = false;
  for (json::Member& member : item.members) {
    bool* seen = nullptr;
    std::string* field = nullptr;
    if (member.key == "placeholder") {
      seen = &has_placeholder;
      field = &entry.placeholder;
    } else if (member.key == "original_value") {
      seen = &has_original;
      field = &entry.original_value;
    } else {
      continue;  // other members are skipped, whatever their value
    }
    // A repeated key fails the read rather than letting the later value win, and so does a value
    // that is not a string.
    if (*seen || !member.value.is_string()) return kInvalid;
    *seen = true;
    *field = std::move(member.value.text);
  }
  if (!has_placeholder || !has_original) return kInvalid;
  return entry;
}

// One bad entry fails the whole list; an empty array gives an empty mapping.
std::expected<EntityMapping, crypto::DecryptionError> read_entries(json::Value& list) {
  if (!list.is_array()) return kInvalid;
  EntityMapping mapping;
  mapping.mappings.reserve(list.elements.size());
  for (json::Value& item : list.elements) {
    auto entry = read_entry(item);
    if (!entry) return kInvalid;
    mapping.mappings.push_back(std::move(*entry));
  }
  return mapping;
}

}  // namespace

// Writes the keys in the order read_written_form matches literally, so changing a key or its order
// makes that reader refuse every plaintext and leaves all reading to from_json.
std::string to_json(const EntityMapping& mapping) {
  json::Writer writer;
  writer.begin_object().key("mappings").begin_array();
  for (const MappingEntry& entry : mapping.mappings) {
    writer.begin_object()
        .key("placeholder")
        .string(entry.placeholder)
        .key("original_value")
        .string(entry.original_value)
        .end_object();
  }
  writer.end_array().end_object();
  return std::move(writer).take();
}

std::expected<EntityMapping, crypto::DecryptionError> from_json(std::string_view text) {
  auto parsed = json::parse(text);
  // A parse failure and every shape failure give the same kInvalid, so callers cannot tell them
  // apart.
  if (!parsed) return kInvalid;
  json::Value& root = *parsed;
  if (root.is_array()) {
    // Positional form: [[entry, …]].
    if (root.elements.size() != 1) return kInvalid;
    // For example [[["[P1]","Ann"]]] gives one entry, placeholder "[P1]" with value "Ann"; the
    // inner entries may also be objects.
    return read_entries(root.elements[0]);
  }
  if (!root.is_object()) return kInvalid;
  json::Value* entries = nullptr;
  for (json::Member& member : root.members) {
    // Members other than "mappings" are skipped; a second "mappings" member fails the read.
    if (member.key != "mappings") continue;
    if (entries != nullptr) return kInvalid;
    entries = &member.value;
  }
  if (entries == nullptr) return kInvalid;
  return read_entries(*entries);
}

}  // namespace karvelon::pseudonymization
