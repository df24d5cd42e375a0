// Italian postal codes (CAP): five ASCII digits standing as a word of their
// own, believed after "cap"/"c.a.p", or on an address line when a capitalised
// word (the town) follows.
#pragma once

#include <string_view>
#include <vector>

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/regex.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection {

// The postal-code pattern in the common syntax (\d any decimal digit, \b a
// Unicode word boundary).
inline constexpr std::string_view CAP_REGEX = R"(\b\d{5}\b)";

// The matches of CAP_REGEX that are exactly 5 bytes long, in order: the runs
// of exactly five ASCII digits with no word character just before or after.
// (A match of the pattern is a whole run of digits between non-word
// characters, since digits are word characters; it is 5 bytes long when all
// five are ASCII.)
std::vector<text::Match> corrispondenze_cap(text::ValidUtf8 testo);

// Whether the five ASCII digits at byte i have no word character just before
// or after them (a run of exactly five ASCII digits is then a match).
bool cinque_isolate(text::ValidUtf8 testo, std::size_t i);

// The spans of the postal-code search's findings, in order.
std::vector<text::Match> cap_tenuti(text::ValidUtf8 testo);
// The same from the matches of corrispondenze_cap already found.
std::vector<text::Match> cap_tenuti_da(text::ValidUtf8 testo, const std::vector<text::Match>& corrispondenze);

// The postal-code search: "cap_0", "[CAP_1]", not validated.
shared_types::Entities find_cap(std::string_view testo);
shared_types::Entities find_cap(text::ValidUtf8 testo);

}  // namespace karvelon::detection
