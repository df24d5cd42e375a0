// Italian telephone numbers: a run of digits in one of the usual forms, kept
// when it begins with +39 (no context needed) or with 0 or 3 and a phone word
// stands among the 30 characters before it.
#pragma once

#include <string_view>
#include <vector>

#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/regex.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection {

// The phone pattern in the common syntax (\d any decimal digit, \s any white
// space).
inline constexpr std::string_view TELEFONO_REGEX =
    R"(\+?39[\s\-]?\d{2,4}[\s\-]?\d{6,8}|\d{2,5}[\s\-]?\d{6,8})";

// The successive matches of TELEFONO_REGEX in the text. The engine runs only
// over the stretches that can hold a match (see the source).
std::vector<text::Match> corrispondenze_telefono(text::ValidUtf8 testo);

// The matches in the stretch around byte p, where six bytes in a row from p
// are each an ASCII digit or from 0x80 up: the stretch reaches back (never
// before `fine_precedente`, the end of the stretch read before) and on over
// bytes that may be in a match; its matches are appended. Returns its end.
// corrispondenze_telefono is this for each such p left to right, past the
// end of the stretch before.
std::size_t tratto_telefono(text::ValidUtf8 testo, std::size_t p, std::size_t fine_precedente,
                            std::vector<text::Match>& out);

// The spans of the phone numbers, in order.
std::vector<text::Match> telefoni_tenuti(text::ValidUtf8 testo);
// Whether a match of TELEFONO_REGEX in `testo` is reported.
bool telefono_tenuto(std::string_view testo, const text::Match& m);
// The same from the matches of corrispondenze_telefono already found.
std::vector<text::Match> telefoni_tenuti_da(text::ValidUtf8 testo, const std::vector<text::Match>& corrispondenze);

// The phone numbers: "tel_0", "[TELEFONO_1]", not validated; `text` keeps
// the separators as written.
shared_types::Entities find_telefono_italiano(std::string_view testo);
shared_types::Entities find_telefono_italiano(text::ValidUtf8 testo);

}  // namespace karvelon::detection
