// Wraps a PCRE2 pattern compiled for UTF-8 with Unicode properties, and searches text with it.
// Regex owns the compiled code. Matches walks successive matches from a start offset, and
// RepeatedSearch reuses one match-data block across finds. Both keep a pointer to the Regex, so it
// must outlive them. Each entry point that takes a plain string_view validates UTF-8 first, which
// lets every PCRE2 call pass PCRE2_NO_UTF_CHECK.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "karvelon/text/regex.hpp"

#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace karvelon::text {

namespace {

// $ means the end of the text only, as in the common syntax.
constexpr std::uint32_t COMPILE_OPTIONS = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY;

// With an 8-bit code unit width, a PCRE2 subject is the string's bytes viewed as unsigned code
// units.
PCRE2_SPTR subject_of(std::string_view text) {
  return reinterpret_cast<PCRE2_SPTR>(text.data());
}

}  // namespace

// Takes ownership of code, which the destructor frees.
Regex::Regex(pcre2_code* code, std::string pattern) : code_(code), pattern_(std::move(pattern)) {}

// The moved-from object is left holding nullptr, which pcre2_code_free ignores.
Regex::Regex(Regex&& other) noexcept
    : code_(std::exchange(other.code_, nullptr)), pattern_(std::move(other.pattern_)) {}

Regex& Regex::operator=(Regex&& other) noexcept {
  if (this != &other) {
    // Frees this object's own code before taking the other's. The self-check keeps it from freeing
    // the code it is about to take.
    pcre2_code_free(code_);
    code_ = std::exchange(other.code_, nullptr);
    pattern_ = std::move(other.pattern_);
  }
  return *this;
}

Regex::~Regex() { pcre2_code_free(code_); }

// On failure, the error holds PCRE2's message and the offset into the pattern where compiling
// stopped.
std::expected<Regex, std::string> Regex::compile(std::string_view pattern) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   COMPILE_OPTIONS, &error, &offset, nullptr);
  if (code == nullptr) {
    PCRE2_UCHAR message[256];
    // The message is written into the 256-unit buffer, truncated to fit if needed.
    pcre2_get_error_message(error, message, sizeof message);
    return std::unexpected(std::string(reinterpret_cast<const char*>(message)) + " at offset " +
                           std::to_string(offset));
  }
  // Without JIT support the interpreter runs the same pattern; only slower.
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return Regex(code, std::string(pattern));
}

// For patterns fixed in the program: a pattern that does not compile prints the error and the
// pattern, then aborts. The %.*s is needed because a string_view need not end in a NUL.
Regex Regex::compile_or_die(std::string_view pattern) {
  auto compiled = compile(pattern);
  if (!compiled) {
    std::fprintf(stderr, "karvelon: pattern does not compile: %s: %.*s\n", compiled.error().c_str(),
                 static_cast<int>(pattern.size()), pattern.data());
    std::abort();
  }
  return std::move(*compiled);
}

bool Regex::matches_whole(std::string_view text) const {
  // Invalid UTF-8 never matches.
  const auto valid = ValidUtf8::check(text);
  return valid && matches_whole(*valid);
}

bool Regex::matches_whole(ValidUtf8 text) const {
  // Match data is created and freed on every call; if it cannot be allocated, the result is no
  // match.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_, nullptr);
  if (data == nullptr) return false;
  // PCRE2_ANCHORED and PCRE2_ENDANCHORED require the match to run from byte 0 to the end of the
  // text, so "a+" fails on "aab".
  const int rc = pcre2_match(code_, subject_of(text.bytes()), text.size(), 0,
                             PCRE2_ANCHORED | PCRE2_ENDANCHORED | PCRE2_NO_UTF_CHECK, data, nullptr);
  pcre2_match_data_free(data);
  return rc >= 0;
}

Matches Regex::matches(std::string_view text, std::size_t from) const {
  const auto valid = ValidUtf8::check(text);
  // When the text is invalid UTF-8 or from is past its end, the Matches is made unusable and
  // yields nothing.
  return Matches(this, text, from, valid.has_value() && from <= text.size());
}

Matches Regex::matches(ValidUtf8 text, std::size_t from) const {
  return Matches(this, text.bytes(), from, from <= text.size());
}

std::optional<Match> Regex::find(std::string_view text, std::size_t from) const {
  const auto valid = ValidUtf8::check(text);
  if (!valid) return std::nullopt;
  return find(*valid, from);
}

namespace {

// One search from `from` with the match data given.
std::optional<Match> find_with(const pcre2_code* code, pcre2_match_data* data, ValidUtf8 text, std::size_t from) {
  // An offset past the end gives no match instead of being handed to PCRE2.
  if (from > text.size() || data == nullptr) return std::nullopt;
  if (pcre2_match(code, subject_of(text.bytes()), text.size(), from, PCRE2_NO_UTF_CHECK, data, nullptr) < 0)
    return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  // The first two ovector entries are the byte offsets where the whole match starts and ends.
  return Match{ovector[0], ovector[1]};
}

}  // namespace

std::optional<Match> Regex::find(ValidUtf8 text, std::size_t from) const {
  if (from > text.size()) return std::nullopt;
  // RepeatedSearch exists to avoid this per-call allocation when searching many times.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(code_, nullptr);
  const std::optional<Match> found = find_with(code_, data, text, from);
  pcre2_match_data_free(data);
  return found;
}

// If allocating the match data fails, data_ is null, and find_with then returns nothing for every
// search.
RepeatedSearch::RepeatedSearch(const Regex& regex)
    : regex_(&regex), data_(pcre2_match_data_create_from_pattern(regex.code_, nullptr)) {}

RepeatedSearch::~RepeatedSearch() { pcre2_match_data_free(data_); }

std::optional<Match> RepeatedSearch::find(ValidUtf8 text, std::size_t from) {
  return find_with(regex_->code_, data_, text, from);
}

// done_ is cleared only once a match-data block exists. advance then loads the first match ahead
// of time, so next can return it.
Matches::Matches(const Regex* regex, std::string_view text, std::size_t from, bool usable)
    : regex_(regex), text_(text), pos_(from) {
  if (!usable) return;
  data_ = pcre2_match_data_create_from_pattern(regex_->code_, nullptr);
  if (data_ == nullptr) return;
  done_ = false;
  advance();
}

// The moved-from object is marked done and keeps no data, so its next returns nothing and its
// destructor frees nothing.
Matches::Matches(Matches&& other) noexcept
    : regex_(other.regex_),
      text_(other.text_),
      pos_(other.pos_),
      last_empty_(other.last_empty_),
      done_(std::exchange(other.done_, true)),
      current_(other.current_),
      data_(std::exchange(other.data_, nullptr)) {}

Matches& Matches::operator=(Matches&& other) noexcept {
  if (this != &other) {
    pcre2_match_data_free(data_);
    regex_ = other.regex_;
    text_ = other.text_;
    pos_ = other.pos_;
    last_empty_ = other.last_empty_;
    done_ = std::exchange(other.done_, true);
    current_ = other.current_;
    data_ = std::exchange(other.data_, nullptr);
  }
  return *this;
}

Matches::~Matches() { pcre2_match_data_free(data_); }

// Hands back the match found earlier and fetches the following one at once, keeping one match of
// lookahead.
std::optional<Match> Matches::next() {
  if (done_) return std::nullopt;
  const Match found = current_;
  advance();
  return found;
}

// Finds the match after the current one (or the first) and stores it in
// current_, or sets done_.
void Matches::advance() {
  if (done_) return;
  const auto subject = subject_of(text_);
  for (;;) {
    // pos_ may equal the size, so an empty match at the very end is still found.
    if (pos_ > text_.size()) {
      done_ = true;
      return;
    }
    // After an empty match, first look for a non-empty match at the same
    // place; failing that, move on by one character.
    const std::uint32_t options =
        PCRE2_NO_UTF_CHECK | (last_empty_ ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0);
    // Example with "a*" on "ba": an empty match at [0,0]; then an anchored non-empty search at 0
    // fails and pos_ steps to 1; "a" matches at [1,2]; an empty match follows at [2,2]; at the end
    // the anchored retry fails and iteration stops.
    const int rc = pcre2_match(regex_->code_, subject, text_.size(), pos_, options, data_, nullptr);
    if (rc < 0) {
      if (rc == PCRE2_ERROR_NOMATCH && last_empty_) {
        last_empty_ = false;
        if (pos_ >= text_.size()) {
          done_ = true;
          return;
        }
        ++pos_;
        while (pos_ < text_.size() && (static_cast<unsigned char>(text_[pos_]) & 0xC0) == 0x80) ++pos_;
        continue;
      }
      done_ = true;  // no match, or a limit reached
      return;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
    current_ = Match{ovector[0], ovector[1]};
    // Remembering an empty match makes the next search refuse an empty match at the same place;
    // without this, iteration would return [p,p] forever.
    last_empty_ = ovector[0] == ovector[1];
    pos_ = ovector[1];
    return;
  }
}

}  // namespace karvelon::text
