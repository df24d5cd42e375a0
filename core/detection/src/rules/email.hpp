// E-mail and PEC addresses. Both rules walk the same matches of EMAIL_REGEX;
// `is_pec` decides which of the two reports an address, so every address is
// reported exactly once.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/regex.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection {

// The address pattern. It is not run by the regular-expression engine: a
// backtracking engine needs quadratic time on it (a long run of letters
// followed by "@", or "a.a.a.…@"); `email::corrispondenze` yields the same
// matches in linear time.
inline constexpr std::string_view EMAIL_REGEX =
    R"([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,})";

namespace email {

// The successive leftmost-first, non-overlapping matches of EMAIL_REGEX, left
// to right, exactly as a backtracking engine finds them, in time linear in
// the length of the text. It reads bytes: every class of the pattern is
// ASCII, so a byte of a multi-byte character never takes part in a match.
std::vector<text::Match> corrispondenze(std::string_view testo);

// The same walk fed the positions of "@" from outside: `corrispondenze` finds
// them with memchr, the shared pass over the text from its byte masks.
class Ricerca {
 public:
  explicit Ricerca(std::string_view testo) : testo_(testo) {}
  // No "@" before this byte needs reading.
  std::size_t da() const { return da_; }
  // Reads the "@" at byte `chiocciola` (at or after da(); every "@" from
  // there on, left to right), appending the match it ends, if any.
  void chiocciola(std::size_t chiocciola, std::vector<text::Match>& out);

 private:
  std::string_view testo_;
  std::size_t ricerca_ = 0;  // no match may start before this
  std::size_t da_ = 0;       // where to look for the next "@"
};

}  // namespace email

// Whether the domain of an address (after full lower-casing, between the
// first "@" and the next "@" or the end) contains "pec".
bool is_pec(std::string_view indirizzo);

// The addresses that are not PEC: "email_0", "[EMAIL_1]", validated. Text
// that is not UTF-8 has no addresses, as it has no matches of any pattern.
shared_types::Entities find_email(std::string_view testo);
shared_types::Entities find_email(text::ValidUtf8 testo);

// The spans of both lists from one pass of the matcher: the addresses that
// find_email reports into `email`, those that find_pec reports into `pec`.
void indirizzi_tenuti(text::ValidUtf8 testo, std::vector<text::Match>& email, std::vector<text::Match>& pec);
// The same from the matches of email::corrispondenze already found.
void indirizzi_divisi(text::ValidUtf8 testo, const std::vector<text::Match>& corrispondenze,
                      std::vector<text::Match>& email, std::vector<text::Match>& pec);

// The PEC addresses: "pec_0", "[PEC_1]", validated.
shared_types::Entities find_pec(std::string_view testo);
shared_types::Entities find_pec(text::ValidUtf8 testo);

}  // namespace karvelon::detection
