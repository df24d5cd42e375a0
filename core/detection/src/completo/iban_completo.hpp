// IBANs in the full profile: the default rule's findings, plus the forms
// documents use (groups of four, the CIN/ABI/CAB layout, lower case, one line
// end inside, misread letters), reported only when the mod-97 check passes.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "completo/regola.hpp"
#include "karvelon/text/regex.hpp"

namespace karvelon::detection::completo {

// The IBAN that starts at `inizio` ("IT" in any case, no word byte before
// it): 27 letters and digits, between which runs of at most three blanks,
// tabs, hyphens, full stops or line breaks stand (one line feed at most),
// the last followed by no letter or digit. Its span, and whether the
// upper-cased letters and digits pass the mod-97 check as read, with the
// misread letters of the check digits, ABI and CAB read as digits, or with
// those of the account too. The rule reads these forms where an ASCII digit
// stands among the three bytes after "IT", and reports them when they pass.
struct IbanLetto {
  text::Match span;
  bool validato = false;
};
std::optional<IbanLetto> leggi_iban(std::string_view testo, std::size_t inizio);

// "iban_0", "[IBAN_1]", … in text order.
void trova_iban(const Richiesta& richiesta, Raccolta& trovati);

}  // namespace karvelon::detection::completo
