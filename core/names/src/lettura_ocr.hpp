// A name as text recognition may have broken it: a stray full stop inside
// the word ("Vale.ntina", "V.alentina", "Sere.n.a") or a digit read for the
// letter it looks like ("Gal1i", "8arbieri", "5imone", "1rene"). The reader
// here only says what such a word spells; whether that spelling is a name is
// the recogniser's question, asked of its vocabularies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "parole.hpp"

namespace karvelon::names {

struct ParolaLettaMale {
  std::uint32_t fine = 0;     // one past the word's last byte in the text
  char chiave[MAX_CHIAVE]{};  // its lowercase spelling without the full stops
  std::uint8_t lunghezza = 0;
  // Positions in `chiave` of each "1", which stands for "l" or "i" (the
  // spelling holds "l" there); the other digits are already letters.
  std::uint8_t uno[2]{};
  std::uint8_t uni = 0;
};

// Reads the word starting at `inizio` as
//   [A-Z0158] [a-z0158]* ( "." [a-z] [a-z0158]* ){0,3}
// taken as long as it goes, where the digits 0, 1, 5, 8 stand for o, l or i,
// s, b; the word must end there (no letter, digit, apostrophe or hyphen
// after it, nor a fourth glued piece), hold at least one full stop or digit
// and at most two digits, four letters or more in all, and begin at a word
// start (no letter or digit right before it). False when the text there has
// another shape: a plain word, "S.p.A.", "D.Lgs", "www.sito.it", "A4".
bool leggi_parola_letta_male(std::string_view testo, std::size_t inizio, ParolaLettaMale& out);

}  // namespace karvelon::names
