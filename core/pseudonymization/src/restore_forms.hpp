// The two forms of restore. `restore` answers with the one-pass form when it
// applies and with the sequential form otherwise; both are exposed so that
// tests can hold them equal. They also take the entries as views, the form
// in which a sealed mapping's plaintext is read for a restore without
// copying its texts.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/pseudonymization/entity_mapping.hpp"

namespace karvelon::pseudonymization {

// One entry whose texts lie elsewhere (in a mapping, or in a plaintext).
struct EntryView {
  std::string_view placeholder;
  std::string_view original_value;
};

std::vector<EntryView> views_of(const EntityMapping& mapping);

// The definition: entry after entry, every occurrence of the placeholder in
// the text the earlier entries left is replaced (left to right,
// non-overlapping); an empty placeholder puts its value at every character
// boundary.
std::string restore_sequential_entries(std::string_view protected_text,
                                       std::span<const EntryView> entries);
std::string restore_sequential(std::string_view protected_text, const EntityMapping& mapping);

// One pass over the text, for the mappings the protection engine writes:
// every placeholder is "[" + characters other than brackets + "]", and no
// value holds a bracket. Each bracketed run of the text is looked up once;
// the first entry with that placeholder gives its value.
//
// Why this equals the sequential form: a placeholder of this shape occurs
// only as a bracket pair with no bracket inside (a "token"), so occurrences
// never overlap. A replacement removes one whole token and brings in no
// bracket, so it cannot make or break another token, unless an opening
// bracket was followed, as its next bracket, by another opening bracket
// ("[a[X]b]": replacing "[X]" makes "[aVb]"). With no such pair in the text
// the tokens stay those of the input, each keeps its bytes until an entry
// replaces it, and the first entry with its placeholder does. Empty when the
// mapping is not of this shape or the text has such a pair: then only the
// sequential form answers.
// `shape_known`: the caller knows the entries have the shape (see
// `WrittenForm`), so they are not checked again.
std::optional<std::string> restore_bracketed_entries(std::string_view protected_text,
                                                     std::span<const EntryView> entries,
                                                     bool shape_known = false);
std::optional<std::string> restore_bracketed(std::string_view protected_text,
                                             const EntityMapping& mapping);

// `restore` on entries given as views.
std::string restore_entries(std::string_view protected_text, std::span<const EntryView> entries,
                            bool shape_known = false);

// A plaintext read in place, and whether its entries are known to have the
// shape the one-pass restore needs (every placeholder "[" + characters
// other than brackets + "]", no bracket in any value): then
// `restore_bracketed_entries` need not check each entry again.
struct WrittenForm {
  std::vector<EntryView> entries;
  bool bracketed = false;
};

// Reads a plaintext in the one form `to_json` writes (no white space, the
// members in its order, escapes as the JSON grammar allows), decoding the
// escaped strings in place: the views point into `plaintext`. Empty, with
// `plaintext` untouched, for any text not exactly of that form (and for
// every text that `from_json` refuses); then `from_json` reads it. When it
// answers, the entries are those `from_json` gives. `bracketed` may be false
// for entries that have the shape (it is only worked out for plaintexts
// without "\u" escapes).
std::optional<WrittenForm> read_written_form(std::span<char> plaintext);

}  // namespace karvelon::pseudonymization
