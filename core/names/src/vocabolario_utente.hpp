// The user's vocabularies: files of names, one a line, every occurrence of
// which is found case-insensitively, also when the words of a name are
// split by line breaks or extra blanks (text from OCR).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "parole.hpp"

namespace karvelon::names {

class Lessico;

// A span of the text that a user's name covers.
struct Occorrenza {
  std::uint32_t inizio = 0;
  std::uint32_t fine = 0;
  std::uint32_t parole = 0;  // words in the name
  std::uint32_t voce = 0;    // the matched entry's index (its words: `parole_voce`)
};

class VocabolarioUtente {
 public:
  // Reads the files in order. Fails with a message naming the first file
  // that is missing, unreadable, not UTF-8 or holds no name.
  static std::expected<std::unique_ptr<const VocabolarioUtente>, std::string> carica(
      std::span<const std::string> file);

  bool vuoto() const { return voci_.empty(); }

  // The occurrences in `testo` (valid UTF-8), left to right, the longest at
  // each place, none overlapping. Time linear in the text (times the most
  // words of one entry).
  void trova(std::string_view testo, std::vector<Occorrenza>& out) const;

  // The lowercase words of entry `voce`.
  std::span<const std::string> parole_voce(std::uint32_t voce) const { return voci_[voce]; }

 private:
  // A trie over lowercase words: transitions keyed by (state, word hash).
  std::unordered_map<std::uint64_t, std::uint32_t> archi_;
  std::vector<std::int32_t> finale_;  // per state: entry ending there, or -1
  std::vector<std::vector<std::string>> voci_;
  std::uint32_t max_parole_ = 0;
};

// The key under which a word of a text or of an entry is looked up: its
// lowercase form, without an elided lowercase article before a capital
// ("dell'Olivi" -> "olivi"). Returns false when the word is too long to be a name.
bool chiave_parola(std::string_view testo, const Parola& p, std::string& out);

}  // namespace karvelon::names
