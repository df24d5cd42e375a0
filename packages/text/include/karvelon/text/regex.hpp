// A compiled PCRE2 pattern (UTF, UCP, JIT when available), searched over
// UTF-8 text with byte offsets.
//
// A Regex is immutable after `compile` and may be used by any number of
// threads at once: every search owns its own match data. Texts are checked
// for UTF-8 once per search (PCRE2 itself is told not to check again, which
// would cost a pass over the rest of the text for every match); a ValidUtf8
// skips even that check. Text that is not UTF-8 has no matches.
//
// Patterns are given in PCRE2 syntax; see unicode_pattern.hpp for the
// meaning this system gives to \d, \s and \b.
#pragma once

#include <cstddef>
#include <expected>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "karvelon/text/utf8.hpp"

struct pcre2_real_code_8;
struct pcre2_real_match_data_8;

namespace karvelon::text {

// One match: bytes [start, end) of the searched text.
struct Match {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Match&, const Match&) = default;
};

class Regex;

// Successive non-overlapping matches, left to right (leftmost-first). After
// an empty match the search goes on one character further. A search that
// PCRE2 cannot finish (a resource limit) ends the sequence.
class Matches {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Match;
    using difference_type = std::ptrdiff_t;
    using pointer = const Match*;
    using reference = const Match&;

    iterator() = default;
    const Match& operator*() const { return current_; }
    const Match* operator->() const { return &current_; }
    iterator& operator++() {
      owner_->advance();
      if (owner_->done_) owner_ = nullptr;
      else current_ = owner_->current_;
      return *this;
    }
    void operator++(int) { ++*this; }
    friend bool operator==(const iterator& a, const iterator& b) { return a.owner_ == b.owner_; }

   private:
    friend class Matches;
    explicit iterator(Matches* owner) : owner_(owner) {
      if (owner_->done_) owner_ = nullptr;
      else current_ = owner_->current_;
    }
    Matches* owner_ = nullptr;
    Match current_;
  };

  Matches(Matches&&) noexcept;
  Matches& operator=(Matches&&) noexcept;
  ~Matches();

  // Single pass: begin() may be called once.
  iterator begin() { return iterator(this); }
  iterator end() { return iterator(); }

  // The next match, or nothing when the text has no more.
  std::optional<Match> next();

 private:
  friend class Regex;
  Matches(const Regex* regex, std::string_view text, std::size_t from, bool usable);
  void advance();

  const Regex* regex_ = nullptr;
  std::string_view text_;
  std::size_t pos_ = 0;
  bool last_empty_ = false;
  bool done_ = true;
  Match current_;
  pcre2_real_match_data_8* data_ = nullptr;
};

class Regex {
 public:
  // Compiles `pattern` with UTF and UCP, then JIT-compiles it when the
  // platform supports it. The error text holds PCRE2's message and offset.
  static std::expected<Regex, std::string> compile(std::string_view pattern);

  // For process-wide fixed patterns: a pattern that does not compile is a
  // programming error and ends the process with its message.
  static Regex compile_or_die(std::string_view pattern);

  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // Whether the pattern matches the whole text (anchored at both ends).
  bool matches_whole(std::string_view text) const;
  bool matches_whole(ValidUtf8 text) const;

  // The successive matches in the text, starting the search at byte `from`
  // (a character boundary; the text before it is still seen by look-behind).
  Matches matches(std::string_view text, std::size_t from = 0) const;
  Matches matches(ValidUtf8 text, std::size_t from = 0) const;

  // The first match at or after `from` (one search: the text after it is
  // not looked at for a further match).
  std::optional<Match> find(std::string_view text, std::size_t from = 0) const;
  std::optional<Match> find(ValidUtf8 text, std::size_t from = 0) const;

  const std::string& pattern() const { return pattern_; }

 private:
  friend class Matches;
  friend class RepeatedSearch;
  Regex(pcre2_real_code_8* code, std::string pattern);
  pcre2_real_code_8* code_ = nullptr;
  std::string pattern_;
};

// Searches of one pattern from places the caller picks, one after another,
// sharing one match data (Regex::find makes its own every time): for a
// caller that tries a pattern at many places of a text. Used by one thread
// at a time; the Regex must outlive it.
class RepeatedSearch {
 public:
  explicit RepeatedSearch(const Regex& regex);
  ~RepeatedSearch();
  RepeatedSearch(const RepeatedSearch&) = delete;
  RepeatedSearch& operator=(const RepeatedSearch&) = delete;

  // The same as regex.find(text, from).
  std::optional<Match> find(ValidUtf8 text, std::size_t from);

 private:
  const Regex* regex_;
  pcre2_real_match_data_8* data_;
};

}  // namespace karvelon::text
