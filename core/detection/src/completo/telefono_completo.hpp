// Telephone numbers in the full profile: the default rule's matches, and the
// forms documents use ("347 123 4567", "+39 347 123 4567", "(+39) 347…",
// "0039 …", "02 1234 5678", "06/1234567", "347.1234567", "(06) 1234567",
// "347 12 34 567", "800 123 456"). A number is believed when it carries the
// country code, when a phone word stands before it in its sentence (words
// matched whole: "hotel" is not "tel"), or, with no word, when its shape is
// unmistakably Italian (a mobile 3xx number of ten digits, a geographic 0x
// number of nine or ten). A number right after a word such as "fattura",
// "n.", "REA", "€" is not a phone.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "completo/regola.hpp"
#include "karvelon/text/regex.hpp"

namespace karvelon::detection::completo {

// A number read at `inizio`: its span, whether it carries the country code,
// and whether its shape alone makes it a phone.
struct NumeroLetto {
  text::Match span;
  bool internazionale = false;
  bool forma_certa = false;
  bool numero_verde = false;
};
std::optional<NumeroLetto> leggi_numero(std::string_view testo, std::size_t inizio);

// Whether a phone word stands before `start` in its sentence (at most 100
// bytes back, one line break crossed when nothing but the number's lead-in
// lies after it), and no word that makes the number something else is the
// last one before it.
bool annunciato_come_telefono(std::string_view testo, std::size_t start);

// Whether the last word before `start` makes a number something else
// (an invoice, a REA or a protocol number, an amount).
bool preceduto_da_non_telefono(std::string_view testo, std::size_t start);

// "tel_0", "[TELEFONO_1]", … in text order.
void trova_telefono(const Richiesta& richiesta, Raccolta& trovati);

}  // namespace karvelon::detection::completo
