// Codici fiscali in the full profile: the default rule's findings, plus the
// forms documents and paper forms use, each reported only when the code
// passes its check (directly or through the omocodia and misread repairs):
// lower or mixed case, grouped ("SRP MLN 55P60 G224H"), one character per
// box ("R S S M R A 8 5 …"), broken across one line end, or with a dot or a
// space inserted by text recognition. The label-announced search of the
// scanned-document scan is a rule of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "completo/regola.hpp"
#include "karvelon/text/regex.hpp"

namespace karvelon::detection::completo {

// The code that starts at `inizio` (a letter with no word byte before it):
// sixteen letters and digits, between which runs of at most three blanks,
// tabs, full stops, hyphens or line breaks stand (one line feed at most),
// the sixteenth followed by no word byte; each character fits its position
// (a letter in the first six; a letter, or at most once a digit read as a
// letter, in the other letter positions; a digit,
// or an omocodia or misread letter, in the digit positions), at least four
// digit positions hold digits, and the upper-cased code passes its check.
std::optional<text::Match> leggi_codice_fiscale(std::string_view testo, std::size_t inizio);

// "cf_0", "[CODICE_FISCALE_1]", … in text order.
void trova_codice_fiscale(const Richiesta& richiesta, Raccolta& trovati);

// The label-announced codes ("cf_etichetta_0" …), as the scanned-document
// scan finds them.
void trova_codice_fiscale_annunciato(const Richiesta& richiesta, Raccolta& trovati);

}  // namespace karvelon::detection::completo
