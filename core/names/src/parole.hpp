// Words of a text as the recogniser sees them: maximal runs of letters and
// digits, with an apostrophe or hyphen between two letters kept inside the
// word (D'Angelo, dell'Olivi, Rossi-Bianchi). Letters are the ASCII ones and
// every character from U+00C0 up (bar a few symbols and punctuation blocks);
// case is known for ASCII, Latin-1 and Latin Extended-A, where the accented
// capitals of Italian names live.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace karvelon::names {

// How a word is written, judged on its name part (after an elided article).
enum class Forma : std::uint8_t {
  Minuscola,  // starts with a lowercase letter: "rossi", "dell'acqua"
  Capitale,   // capital then at least one lowercase letter: "Rossi", "McDonald"
  Maiuscolo,  // two or more letters, all capitals: "ROSSI"
  Iniziale,   // one capital letter followed by a full stop: "M." (the stop is in the word)
  Altro,      // digits or a lone capital without a stop: "A4", "B"
};

// What lies between the previous word and this one.
enum Intervallo : std::uint8_t {
  SPAZIO = 1,   // blanks
  A_CAPO = 2,   // a line break
  VIRGOLA = 4,  // a comma
  PUNTO = 8,    // . ! ?
  SEGNO = 16,   // anything else: brackets, dashes, symbols
  INIZIO = 32,  // the word starts the text
  PAUSA = 64,   // ; :
  VIRGOLETTE = 128,  // " “ ” „ « »
};

struct Parola {
  std::uint32_t inizio = 0;  // first byte of the word
  std::uint32_t nucleo = 0;  // first byte of the name part: after "dell'", "l'", "D'"
  std::uint32_t fine = 0;    // one past the last byte (past the stop of an initial)
  Forma forma = Forma::Altro;
  std::uint8_t intervallo = 0;    // Intervallo bits of the gap before the word
  bool prefisso_maiuscolo = false;  // the elided part is capitalised ("D'", "Dell'")
  bool trattino = false;            // holds a hyphen
};

// Reads the words of `testo` (valid UTF-8) from left to right.
class Lettore {
 public:
  explicit Lettore(std::string_view testo, std::size_t da = 0) : testo_(testo), pos_(da) {}
  // The next word, or false at the end of the text.
  bool prossima(Parola& p);
  // The same, a character at a time: the reference the tests hold
  // prossima to (prossima falls back on it wherever its shortcut does not
  // apply).
  bool prossima_carattere_per_carattere(Parola& p);
  std::size_t posizione() const { return pos_; }

 private:
  // The shortcut: an ASCII gap and an ASCII word of letters and digits, read
  // from the masks of 64 bytes classified at once. False, with nothing
  // moved, when the word or its gap is anything else.
  bool prossima_dai_blocchi(Parola& p);

  std::string_view testo_;
  std::size_t pos_;
  // 64 bytes from finestra_ on, classified (bit k: byte finestra_ + k);
  // empty until first needed.
  std::size_t finestra_ = SIZE_MAX;
  std::uint64_t alnum_ = 0;      // ASCII letters and digits
  std::uint64_t cifre_ = 0;      // ASCII digits
  std::uint64_t maiuscole_ = 0;  // ASCII capitals
  std::uint64_t alti_ = 0;       // bytes from 0x80 up
};

// Lowercase form of `parola` for vocabulary look-ups, written into `out`
// (capacity `cap`): letters folded to lowercase, U+2019 written as an ASCII
// apostrophe. Returns the length, or 0 when the word does not fit.
std::size_t minuscolo(std::string_view parola, char* out, std::size_t cap);

// The hash of a lowercase key used by the vocabularies.
std::uint64_t hash_chiave(std::string_view chiave);

inline constexpr std::size_t MAX_CHIAVE = 64;  // longest key looked up, in bytes

}  // namespace karvelon::names
