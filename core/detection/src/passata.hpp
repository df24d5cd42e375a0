// One pass over the text for the rules that look for bytes rather than runs
// of word characters: the phone and postal-code searches (digits, bytes from
// 0x80 up), the e-mail matcher ("@") and the label search (a "c" after no
// ASCII letter or digit). Each 64-byte block is classified once, and every
// rule reads its masks while the block is in the cache; the rules' own
// searches (corrispondenze_telefono, corrispondenze_cap,
// email::corrispondenze, spans_annunciati) each classify the whole text
// again, and are what this pass is tested against. When asked, the pass also
// lists the runs of word characters (text::word_runs) from the same masks,
// for the rules decided run by run.
#pragma once

#include <cstddef>
#include <vector>

#include "karvelon/text/block_steps.hpp"
#include "karvelon/text/regex.hpp"
#include "karvelon/text/utf8.hpp"
#include "karvelon/text/word_runs.hpp"

namespace karvelon::detection {

// The runs of word characters the pass lists: those of `minimo` to
// `massimo` bytes; none when `minimo` is 0.
struct LunghezzeParole {
  std::size_t minimo = 0;
  std::size_t massimo = 0;
  friend bool operator==(const LunghezzeParole&, const LunghezzeParole&) = default;
};

// The candidates of phone numbers and postal codes are judged by their
// context as they are found, while the text around them is in the cache.
struct Passata {
  std::vector<text::Match> telefoni;    // telefoni_tenuti
  std::vector<text::Match> cap;         // cap_tenuti
  std::vector<text::Match> indirizzi;   // email::corrispondenze
  std::vector<text::Match> annunciati;  // spans_annunciati
  std::vector<text::WordRun> parole;    // text::word_runs of the lengths asked for
  LunghezzeParole parole_lette;         // the lengths asked for
};

// The pass, with the widest byte classification the processor has.
Passata passata(text::ValidUtf8 testo, LunghezzeParole lunghezze = {});

// The pass with its blocks classified at the given width (byte by byte when
// the processor has not that width). For the tests that hold each width to
// the rules' own searches.
Passata passata_in(text::BlockSteps forma, text::ValidUtf8 testo, LunghezzeParole lunghezze = {});

}  // namespace karvelon::detection
