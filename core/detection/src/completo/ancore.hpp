// Where the full profile's readers start: every form they read holds ASCII
// digits, so the text is walked 64 bytes at a time with a digit mask, and
// the readers are tried only around the start of each run of digits. The
// runs of word characters that the rules judge whole are gathered in one
// walk for all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "karvelon/text/regex.hpp"
#include "karvelon/text/utf8.hpp"
#include "karvelon/text/word_runs.hpp"
#include "rules/maschere_cifre.hpp"

namespace karvelon::detection::completo {

// Calls f(p) for each p where a run of ASCII digits starts, left to right.
template <class F>
void per_ogni_inizio_di_cifre(std::string_view t, F&& f) {
  std::uint64_t riporto = 0;  // 1 when the byte before the block is a digit
  for (std::size_t pos = 0; pos < t.size(); pos += 64) {
    const std::uint64_t c = maschere_cifre(t, pos).cifre;
    std::uint64_t inizi = c & ~((c << 1) | riporto);
    riporto = c >> 63;
    while (inizi != 0) {
      f(pos + static_cast<std::size_t>(__builtin_ctzll(inizi)));
      inizi &= inizi - 1;
    }
  }
}

// A run of ASCII digits: where it starts, and the bytes around it that the
// readers test first (so that most runs are passed over without reading the
// text again): the four bytes before it (the nearest in the low byte, 0 for
// none), its first byte, its length (at most 255 counted) and the byte after
// it (0 at the end).
struct RunCifre {
  std::size_t p = 0;
  std::uint32_t prima = 0;
  char primo = 0;
  std::uint8_t lunghezza = 0;
  char dopo = 0;

  char prima_di(unsigned k) const { return static_cast<char>((prima >> (8 * (k - 1))) & 0xFF); }  // t[p - k]

  // Byte x of `t`, the text of the run: from the bytes kept here when it is
  // one of them (p - 4 … p), so that a run passed over reads nothing of a
  // text that may have left the cache; else from the text.
  char byte_a(std::string_view t, std::size_t x) const {
    const std::size_t k = p - x;  // x after p: a k far above 4
    if (k > 4) return t[x];
    const std::uint64_t vicini = (std::uint64_t{prima} << 8) | static_cast<unsigned char>(primo);  // t[p - k] at byte k
    return static_cast<char>((vicini >> (8 * k)) & 0xFF);
  }
};

// Asks for the text at the run a dozen places after `run` (one of `runs`)
// to be brought toward the cache: the loops over the runs whose readers
// read the text near most runs call it first, so that they seldom wait for
// the text (a run every 35 bytes or so touches most of its cache lines).
inline void anticipa_testo(const std::vector<RunCifre>& runs, const RunCifre& run, std::string_view t) {
  constexpr std::size_t AVANTI = 12;
  const std::size_t k = static_cast<std::size_t>(&run - runs.data()) + AVANTI;
  if (k < runs.size()) __builtin_prefetch(t.data() + runs[k].p);
}

// A run of word characters judged by a rule, and the rule's answer.
struct ParolaGiudicata {
  text::Match span;
  bool validato = false;
};

// An e-mail address as the e-mail rules read it, and whether it is a PEC
// message identifier rather than an address.
struct IndirizzoLetto {
  text::Match span;
  bool messaggio_pec = false;
};

// The runs of word characters the rules look at, from one walk: the default
// rules' findings (codice fiscale, partita IVA, IBAN, card; each in text
// order), the runs of exactly 13 bytes that hold an ASCII digit, where
// every run of ASCII digits starts, the e-mail pattern's matches, and the
// addresses read from them and from each "@" (read once for the two rules
// that use them).
struct ParoleLunghe {
  std::vector<ParolaGiudicata> cf, pi, iban, carta;
  std::vector<text::Match> tredici;
  std::vector<RunCifre> inizi_cifre;
  std::vector<text::Match> indirizzi_email;  // the matches of the address pattern
  std::vector<IndirizzoLetto> indirizzi;     // tutti_gli_indirizzi of those, in text order
  // When the walk of Posti gathered them (posti_raccolti; else the rules
  // walk the text themselves): where a label announcing a codice fiscale
  // may begin (the places the label search is fed: RicercaEtichette), and
  // every closing bracket "]", ")", "}" (where an e-mail address's "[at]"
  // may end), and the default phone rule's matches (corrispondenze_telefono).
  std::vector<std::size_t> c_libere;
  std::vector<std::size_t> chiuse;
  std::vector<text::Match> telefoni;
  bool posti_raccolti = false;
};

ParoleLunghe raccogli_parole(text::ValidUtf8 testo);

// Its parts, for a caller that walks the text itself: one run of 11 bytes
// or more judged and added (runs in text order); the run of digits that
// starts at `i` (at most 255 of them counted; `lunghezza` its length when
// known, else 0); every run of digits; the e-mail matches; and the last two
// together.
void raccogli_parola_lunga(std::string_view testo, const text::WordRun& run, ParoleLunghe& parole);
RunCifre run_cifre_a(std::string_view testo, std::size_t i, std::size_t lunghezza = 0);
void raccogli_cifre(text::ValidUtf8 testo, ParoleLunghe& parole);
void raccogli_email(text::ValidUtf8 testo, ParoleLunghe& parole);
void raccogli_cifre_ed_email(text::ValidUtf8 testo, ParoleLunghe& parole);

}  // namespace karvelon::detection::completo
