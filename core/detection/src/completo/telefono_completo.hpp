// Telephone numbers in the full profile: the default rule's matches, and the
// forms documents use ("347 123 4567", "+39 347 123 4567", "(+39) 347…",
// "0039 …", "02 1234 5678", "06/1234567", "347.1234567", "(06) 1234567",
// "347 12 34 567", "800 123 456"). A number is believed when it carries the
// country code, when a phone word stands before it in its sentence (words
// matched whole: "hotel" is not "tel"), or, with no word, when its shape is
// unmistakably Italian (a mobile 3xx number of ten digits, a geographic 0x
// number of nine or ten). A number right after a word such as "fattura",
// "n.", "REA", "€" is not a phone. A number misread by text recognition
// (look-alike letters, broken groups) is believed only with the country code,
// a phone word, or alone on its line with a certain shape (a signature's
// number), where no number read as written lies.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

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

// A number as text recognition leaves it, from `inizio`: an optional "(",
// "+", country code ("+39", "0039"), then pieces of digits and look-alike
// letters (O 0, I l 1, S 5, B 8) split by one to three spaces, full stops,
// hyphens, slashes or closing parentheses, up to the first piece that runs
// into a word. The longest run of whole pieces whose digits make an Italian
// number (mobile 3xx of nine or ten, geographic 0x of six to eleven, toll-
// free 80x/84x/89x of six to ten); not when its first two pieces hold two
// digits or fewer each (a date, a time).
std::optional<NumeroLetto> leggi_numero_letto_male(std::string_view testo, std::size_t inizio);

// Where a misread number may start: "(", "+" or a look-alike letter with
// none of them and no word byte before it, or a digit with none of them
// before it, the first byte of a chain "(", "+", look-alike, digit that
// reaches a digit; not right after a separator that follows a digit or a
// look-alike ending no word.
bool inizio_numero_letto_male(std::string_view testo, std::size_t i);

// Whether nothing but blanks stands before `numero` on its line, and nothing
// but blanks and full stops after it (at most 16 bytes each side).
bool solo_sulla_riga(std::string_view testo, text::Match numero);

// Whether a misread number read at `inizio` is believed: the country code, a
// phone word before it, or a certain shape (forma_certa) alone on its line.
bool letto_male_creduto(std::string_view testo, std::size_t inizio, const NumeroLetto& numero);

// Whether `numero` starts right after a word byte and lies within
// `letto_male`: the misread number is kept instead.
bool dentro_parola_e_contenuto(std::string_view testo, text::Match numero, text::Match letto_male);

// Whether a phone word stands before `start` in its sentence (at most 100
// bytes back, one line break crossed when nothing but the number's lead-in
// lies after it), and no word that makes the number something else is the
// last one before it.
bool annunciato_come_telefono(std::string_view testo, std::size_t start);
// The same, every word of the sentence copied and looked up (the reference
// form the test holds the other to).
bool annunciato_come_telefono_parola_per_parola(std::string_view testo, std::size_t start);

// The start of the sentence of `start`, at most 100 bytes back: after the
// nearest "!", "?" or ";", after a full stop that ends a word of five
// letters or more and comes before a space and a capital, or after a line
// feed with a letter after it (before `start`) or the second line feed.
// The byte-by-byte form is the reference the test holds the other to.
std::size_t inizio_frase(std::string_view testo, std::size_t start);
std::size_t inizio_frase_byte_per_byte(std::string_view testo, std::size_t start);

// Whether the last word before `start` makes a number something else
// (an invoice, a REA or a protocol number, an amount).
bool preceduto_da_non_telefono(std::string_view testo, std::size_t start);

// annunciato_come_telefono's answers, each worked out once per start. The
// phone rule asks in a few sweeps, each in nondecreasing start (the default
// rule's matches, then the runs of digits twice): `nuovo_giro` ends a sweep.
// Any order is answered right; that one in linear time.
class AnnunciTelefono {
 public:
  explicit AnnunciTelefono(std::string_view testo) : t_(testo) {}
  bool operator()(std::size_t start);
  void nuovo_giro();

 private:
  using Voce = std::pair<std::size_t, bool>;
  static const Voce* cerca(const std::vector<Voce>& v, std::size_t start);
  std::string_view t_;
  std::vector<Voce> noti_;     // the earlier sweeps', by start
  std::vector<Voce> giro_;     // this sweep's, by start
  std::vector<Voce> unione_;   // room for merging the two
};

// "tel_0", "[TELEFONO_1]", … in text order.
void trova_telefono(const Richiesta& richiesta, Raccolta& trovati);

}  // namespace karvelon::detection::completo
