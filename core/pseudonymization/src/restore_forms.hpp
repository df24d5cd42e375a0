// The two forms of restore. `restore` answers with the one-pass form when it
// applies and with the sequential form otherwise; both are exposed so that
// tests can hold them equal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "karvelon/pseudonymization/entity_mapping.hpp"

namespace karvelon::pseudonymization {

// The definition: entry after entry, every occurrence of the placeholder in
// the text the earlier entries left is replaced (left to right,
// non-overlapping); an empty placeholder puts its value at every character
// boundary.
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
std::optional<std::string> restore_bracketed(std::string_view protected_text,
                                             const EntityMapping& mapping);

}  // namespace karvelon::pseudonymization
