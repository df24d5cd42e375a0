// Postal codes in the full profile: the default rule's findings, and codes
// the default misses: after an abbreviated street type on their line ("V.le",
// "P.zza", "C.so", "Loc.", "Fraz.", "Str." …), at the start of the second
// line of an address block, before "Town (XX)", and with one letter that
// text recognition reads for a digit (O, I, l, S, B), broken in two by a
// space or a full stop, or right after a civic number. As in the default, a
// capitalised word (the town) must follow, except after "Town (XX)".
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "completo/regola.hpp"
#include "karvelon/text/regex.hpp"

namespace karvelon::detection::completo {

// Whether five characters are a postal code as read: five digits, or four
// and one of O, I, l, S, B.
bool forma_di_cap(std::string_view cinque);

// A code broken in two by text recognition, from `s` (a digit, or a look-
// alike letter followed by one, with no word byte before it): two pieces of five digits in all (one may be a look-alike letter) split
// by one space or full stop, no word byte after it.
std::optional<text::Match> leggi_cap_spezzato(std::string_view testo, std::size_t s);

// Whether `s` follows a space or full stop right after a digit (a broken
// code is not read from inside a number).
bool cap_spezzato_continua(std::string_view testo, std::size_t s);

// The default rule's matches (corrispondenze_cap: runs of exactly five ASCII
// digits with no word character just before or after) from `runs`, every
// run of ASCII digits of the text in increasing order, without a pass over
// the text of their own.
std::vector<text::Match> corrispondenze_cap_dai_run(text::ValidUtf8 testo, const std::vector<RunCifre>& runs);

// Whether the candidate [start, end) is believed by this profile's tests.
bool sembra_un_cap_completo(std::string_view testo, std::size_t start, std::size_t end);

// "cap_0", "[CAP_1]", … in text order.
void trova_cap(const Richiesta& richiesta, Raccolta& trovati);

}  // namespace karvelon::detection::completo
