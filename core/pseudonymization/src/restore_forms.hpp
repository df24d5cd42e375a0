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

// The one-pass restore of a text given as JSON string contents, written as
// such: `protected_json` is what lies between the quotation marks of a JSON
// string whose only escapes are \" \\ \b \f \n \r \t (the ones
// json::append_escaped writes for the bytes they stand for), and the answer
// is json::append_escaped of the one-pass restore of the text it stands for.
// The brackets are the same in both (a bracket is never escaped), so are the
// tokens, as long as no placeholder holds a byte that JSON escapes: then a
// token holding an escape is no placeholder in either form. Empty where the
// one-pass form is, and when a placeholder holds such a byte.
// `escaped`: when given, the only strings of the entries that may hold such a
// byte, numbered as WrittenForm::escaped numbers them; otherwise every
// placeholder and value is looked at.
std::optional<std::string> restore_bracketed_json(std::string_view protected_json,
                                                  std::span<const EntryView> entries,
                                                  bool shape_known = false,
                                                  const std::vector<std::size_t>* escaped = nullptr);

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
  // The strings that held an escape in the plaintext, ascending: 2 * i for
  // entry i's placeholder, 2 * i + 1 for its value. A string not listed holds
  // no byte JSON escapes (it was written without an escape).
  std::vector<std::size_t> escaped;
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
