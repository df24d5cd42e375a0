#include "completo/indirizzo.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "completo/parole.hpp"
#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_INDIRIZZO{"indirizzo_", "[INDIRIZZO_", shared_types::EntityCategory::Indirizzo};

// Written after a full word, a street type needs a space; an abbreviation
// ends with its full stop and may touch the name.
const std::vector<std::string_view>& parole_intere() {
  static const std::vector<std::string_view> parole = {
      "via", "viale", "vicolo", "vico", "piazza", "piazzale", "piazzetta", "corso", "largo",
      "località", "frazione", "strada", "contrada", "borgo", "lungomare", "lungotevere", "salita",
      "traversa", "circonvallazione", "galleria", "viottolo", "calle", "rione"};
  return parole;
}

const std::vector<std::string_view>& abbreviazioni() {
  static const std::vector<std::string_view> parole = {
      "v.le", "p.zza", "p.za", "p.le", "p.tta", "c.so", "l.go", "loc.", "fraz.", "str.", "c.da",
      "vic.", "b.go", "lgo.", "pza."};
  return parole;
}

// The look-alikes text recognition reads for a letter (1 for I and l, 0 for
// O, 5 for S, 8 for B), as bytes for a character class.
std::string_view sosia(char c) {
  switch (minuscola(c)) {
    case 'i': case 'l': return "1";
    case 'o': return "0";
    case 's': return "5";
    case 'b': return "8";
    default: return "";
  }
}

bool sosia_di(char letto, char lettera) {
  return letto != '\0' && uno_di(sosia(lettera), letto);
}

// One character of a street type or linking word as read: a letter in
// either case (`ogni_caso`) or as its look-alike, a full stop as it is.
std::string letto(char c, bool ogni_caso) {
  if (c == '.') return "\\.";
  std::string out = "[";
  out += c;
  if (ogni_caso) out += static_cast<char>(c - 'a' + 'A');
  out += sosia(c);
  return out + "]";
}

// The street types as one alternation, in any letter case. Text recognition
// may insert a space or full stop before any character after the first
// ("V ia", "F.razione", "V .le", "P..zza", "C.s.o") and read a letter after
// the first as its look-alike ("Via1e", "V.1e"); letters outside ASCII are
// written as they are, in both cases.
std::string alternativa(const std::vector<std::string_view>& parole) {
  std::string out;
  for (std::string_view p : parole) {
    if (!out.empty()) out += '|';
    const bool localita = p == "località";
    const std::string_view ascii = localita ? std::string_view("localit") : p;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
      if (i == 0) {
        out += ogni_maiuscola(ascii.substr(0, 1));
        continue;
      }
      out += "[ .]?";
      out += letto(ascii[i], true);
    }
    if (localita) out += "[ .]?(?:à|À|a')";
  }
  return out;
}

// The linking words ("della", "dell'" …) in lower case, each letter as its
// look-alike too and with a full stop allowed between letters ("del1a",
// "d.ell'").
std::string legami(const std::vector<std::string_view>& parole) {
  std::string out;
  for (std::string_view p : parole) {
    if (!out.empty()) out += '|';
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (i > 0) out += "\\.?";
      out += letto(p[i], false);
    }
  }
  return out;
}

std::string pattern_indirizzo() {
  const std::string bianco = "[ \\t\\x{A0}]";
  // A full word needs a space after it (a stop may come first: "Corso.
  // Cavour"); an abbreviation may touch the name, and may carry a second stop.
  const std::string tipo = std::string(text::NOT_WORD_BEFORE) + "(?:(?:" + alternativa(parole_intere()) + ")\\.?" +
                           bianco + "{1,3}|(?:" + alternativa(abbreviazioni()) + ")\\.?" + bianco + "{0,3})";
  // A capitalised word of the name (letters, apostrophes and hyphens inside,
  // an initial's full stop after, a space before it), or a linking word
  // before one. Text recognition may read a letter as its look-alike digit,
  // the first one too ("5an", "Naziona1e"), insert a space or full stop inside
  // the word, leaving a lower-case rest, and a second full stop
  // ("Eur.o.pa"), or split an apostrophe from its word ("Sant 'Antonio").
  const std::string lettere = "[\\p{L}\\p{M}'\\x{2019}\\-0158]{0,30}";
  // A look-alike first digit needs a letter after it and then another, a
  // space or a stop ("5an", "1V", "5a.n", not "1I0"); a lower-case rest after
  // a space is never "snc" (the civic number's place); up to two more rests
  // after full stops ("Ant.o.nio", "X.X").
  const std::string parola = "(?:['\\x{2019}]?\\p{Lu}|[0158](?=\\p{L}[\\p{L} \\t.]))" + lettere +
                             "(?:(?:\\.| (?!s[ .]?n[ .]?c(?!\\p{L})))\\p{Ll}" + lettere + ")?(?:\\.\\p{L}" + lettere +
                             "){0,2}(?: ?\\.\\.?)?";
  // (The look-ahead on the first letter spares the alternatives before a
  // capitalised word.)
  const std::string legame = "(?=[deias5l1])(?:(?:" +
                             legami({"di", "del", "dello", "della", "dei", "degli", "delle", "da", "dal", "dalla", "e",
                                     "ed", "in", "al", "alla", "alle", "ai", "sul", "sulla", "sui"}) +
                             ")\\.?" + bianco + "{1,3}|(?:" +
                             legami({"d", "dell", "dall", "sull", "l", "all", "sant"}) + ") ?['\\x{2019}])";
  const std::string nome = "(?:" + legame + ")?" + parola + "(?:" + bianco + "{1,3}(?:" + legame + ")?" + parola +
                           "){0,5}";
  // The civic number: its first digits may be misread too when a real digit
  // follows ("l96", "I5/A", "ll2"), a space or full stop may fall inside it ("6 7",
  // "13.0", "b.is", "s.nc"), and the stop of "n." may be doubled or spaced.
  const std::string d = std::string(CIFRA_LETTA);
  const std::string civico = "(?:" + bianco + "{0,3}," + bianco + "{0,3}|" + bianco + "{1,3})(?:(?:" + ogni_maiuscola("n") +
                             "|" + ogni_maiuscola("nr") + "|" + ogni_maiuscola("civ") + ")(?: ?\\.\\.?|°|º)" + bianco +
                             "{0,3})?(?:(?=[IlSB]{0,2}[0-9])[1-9IlSB](?:[ .]?" + d + "){0,3}(?:" + bianco + "?/" + bianco +
                             "?[0-9A-Za-z]{1,3}|[A-Za-z]|" + bianco + "{1,3}b[ .]?i[ .]?s)?|" +
                             ogni_maiuscola("s.n.c.") + "|" + ogni_maiuscola("s") + "[ .]?" + ogni_maiuscola("n") +
                             "[ .]?" + ogni_maiuscola("c") + ")" + std::string(text::NOT_WORD_AFTER);
  return tipo + nome + civico;
}

// What may follow the start of a street type in an address: the letters of
// one of the types that begin there (each after the first as itself or its
// look-alike, up to three spaces and full stops before it), for a full word
// a space (after a full stop, maybe), and after the spaces and stops a
// capital, an apostrophe, a look-alike digit, the first letter of a linking
// word or a byte outside ASCII. Every match of the pattern passes; most
// words do not.
// A street type as the quick look reads it.
struct TipoLetto {
  std::string lettere;     // the letters of its ASCII part (no full stops)
  bool intera;             // a full word (no full stop): needs a space
  bool poi_non_ascii;      // a letter outside ASCII follows the ASCII part
};

// The street types by their first letter.
const std::array<std::vector<TipoLetto>, 26>& tipi_per_iniziale() {
  static const auto tabella = [] {
    std::array<std::vector<TipoLetto>, 26> out;
    for (std::string_view tipo : tipi_di_strada()) {
      std::size_t k = 0;
      std::string lettere;
      for (; k < tipo.size() && static_cast<unsigned char>(tipo[k]) < 0x80; ++k)
        if (tipo[k] != '.') lettere += tipo[k];
      out[static_cast<std::size_t>(tipo[0] - 'a')].push_back(
          {lettere, tipo.find('.') == std::string_view::npos, k < tipo.size()});
    }
    return out;
  }();
  return tabella;
}

// For each first letter, the bytes that may come second in a street type's
// letters (a letter in lower case or its look-alike).
const std::array<std::array<bool, 256>, 26>& seconde() {
  static const auto tabella = [] {
    std::array<std::array<bool, 256>, 26> out{};
    for (const auto& tipi : tipi_per_iniziale())
      for (const TipoLetto& tipo : tipi) {
        auto& riga = out[static_cast<std::size_t>(tipo.lettere[0] - 'a')];
        riga[static_cast<unsigned char>(tipo.lettere[1])] = true;
        for (char c : sosia(tipo.lettere[1])) riga[static_cast<unsigned char>(c)] = true;
      }
    return out;
  }();
  return tabella;
}

// Past up to three spaces and full stops after `q`.
std::size_t dopo_i_separatori(std::string_view t, std::size_t q) {
  for (int i = 0; i < 3 && q < t.size() && (t[q] == ' ' || t[q] == '.'); ++i) ++q;
  return q;
}

// After the letters of a street type (up to `q`): for a full word a space
// (after a full stop, maybe), and after the spaces and stops a capital, an
// apostrophe, a look-alike digit, the first letter of a linking word or a
// byte outside ASCII.
bool segue_un_nome(std::string_view t, std::size_t q, bool intera) {
  if (intera) {
    if (q < t.size() && t[q] == '.') ++q;
    if (q >= t.size() || (t[q] != ' ' && t[q] != '\t' && static_cast<unsigned char>(t[q]) != 0xC2)) return false;
  }
  while (q < t.size() && (t[q] == ' ' || t[q] == '\t' || t[q] == '.')) ++q;
  if (q >= t.size()) return false;
  const char c = t[q];
  return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80 ||
         std::string_view("daeisl'0158").find(c) != std::string_view::npos;
}

// The street types of one first letter as bit masks (bit k: the k-th of
// tipi_per_iniziale), letter by letter: the bytes a letter may be read as
// fall in a few classes (a letter in either case, the look-alike digits).
struct MaschereTipi {
  std::uint16_t tutti = 0;
  // lunghi[i]: the types with a letter at index i (more than i letters).
  std::array<std::uint16_t, 17> lunghi{};
  // accetta[i][classe]: the types whose letter i the class may be read as.
  std::array<std::array<std::uint16_t, 32>, 17> accetta{};
};

// The class of a byte read as a letter of a street type: 1 to 26 a letter in
// either case, 27 to 30 the look-alike digits 0 1 5 8, 0 anything else.
constexpr std::array<unsigned char, 256> CLASSE_LETTA = [] {
  std::array<unsigned char, 256> a{};
  for (int c = 'a'; c <= 'z'; ++c) a[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'a' + 1);
  for (int c = 'A'; c <= 'Z'; ++c) a[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'A' + 1);
  a['0'] = 27;
  a['1'] = 28;
  a['5'] = 29;
  a['8'] = 30;
  return a;
}();

const std::array<MaschereTipi, 26>& maschere_tipi() {
  static const auto tabella = [] {
    std::array<MaschereTipi, 26> out{};
    for (std::size_t r = 0; r < 26; ++r) {
      const auto& tipi = tipi_per_iniziale()[r];
      if (tipi.size() > 16) std::abort();  // more types than bits
      MaschereTipi& m = out[r];
      for (std::size_t k = 0; k < tipi.size(); ++k) {
        const std::string& lettere = tipi[k].lettere;
        if (lettere.size() > m.lunghi.size()) std::abort();
        const auto bit = static_cast<std::uint16_t>(1u << k);
        m.tutti |= bit;
        for (std::size_t i = 1; i < lettere.size(); ++i) {
          m.lunghi[i] |= bit;
          for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            if (minuscola(c) == lettere[i] || sosia_di(c, lettere[i])) m.accetta[i][CLASSE_LETTA[static_cast<std::size_t>(b)]] |= bit;
          }
        }
      }
    }
    return out;
  }();
  return tabella;
}

}  // namespace

bool seconda_di_un_tipo(char iniziale, char c) {
  const char i = minuscola(iniziale);
  if (i < 'a' || i > 'z') return false;
  const MaschereTipi& m = maschere_tipi()[static_cast<std::size_t>(i - 'a')];
  return (m.accetta[1][CLASSE_LETTA[static_cast<unsigned char>(c)]] & m.lunghi[1]) != 0;
}

// The letters of every type of the first letter are read together: where
// each letter lies depends only on the text (past up to three spaces and
// full stops after the one before), so one walk serves them all.
bool dopo_il_tipo(std::string_view t, std::size_t p) {
  const char iniziale = minuscola(t[p]);
  if (iniziale < 'a' || iniziale > 'z' || p + 1 >= t.size()) return false;
  const auto r = static_cast<std::size_t>(iniziale - 'a');
  // (The tables held here once: a call to reach them cost as much as the
  // walk below for most words.)
  static const std::array<MaschereTipi, 26>& tutte = maschere_tipi();
  static const auto& per_iniziale = tipi_per_iniziale();
  const MaschereTipi& m = tutte[r];
  std::uint16_t vivi = m.tutti;
  std::array<std::size_t, 17> dopo;  // dopo[i]: past letter i
  dopo[0] = p + 1;
  std::size_t q = p + 1;
  for (std::size_t i = 1; i < m.lunghi.size() && (vivi & m.lunghi[i]) != 0; ++i) {
    q = dopo_i_separatori(t, q);
    if (q >= t.size()) {
      vivi &= static_cast<std::uint16_t>(~m.lunghi[i]);
      break;
    }
    vivi &= static_cast<std::uint16_t>(m.accetta[i][CLASSE_LETTA[static_cast<unsigned char>(t[q])]] | ~m.lunghi[i]);
    dopo[i] = ++q;
  }
  const auto& tipi = per_iniziale[r];
  for (; vivi != 0; vivi &= static_cast<std::uint16_t>(vivi - 1)) {
    const TipoLetto& tipo = tipi[static_cast<std::size_t>(__builtin_ctz(vivi))];
    if (tipo.poi_non_ascii) return true;  // not looked at
    if (segue_un_nome(t, dopo[tipo.lettere.size() - 1], tipo.intera)) return true;
  }
  return false;
}


const std::vector<std::string_view>& tipi_di_strada() {
  static const std::vector<std::string_view> tutti = [] {
    std::vector<std::string_view> v = parole_intere();
    v.insert(v.end(), abbreviazioni().begin(), abbreviazioni().end());
    return v;
  }();
  return tutti;
}

const ModelloAncorato& modello_indirizzo() {
  static const ModelloAncorato modello(pattern_indirizzo());
  return modello;
}

bool dopo_il_tipo_letterale(std::string_view t, std::size_t p) {
  const char iniziale = minuscola(t[p]);
  if (iniziale < 'a' || iniziale > 'z' || p + 1 >= t.size()) return false;
  const auto& seconda = seconde()[static_cast<std::size_t>(iniziale - 'a')];
  const std::size_t s = dopo_i_separatori(t, p + 1);
  if (s >= t.size() || !seconda[static_cast<unsigned char>(minuscola(t[s]))]) return false;
  for (const TipoLetto& tipo : tipi_per_iniziale()[static_cast<std::size_t>(iniziale - 'a')]) {
    std::size_t q = p + 1;
    bool letto = true;
    for (std::size_t i = 1; i < tipo.lettere.size() && letto; ++i) {
      q = dopo_i_separatori(t, q);
      letto = q < t.size() && (minuscola(t[q]) == tipo.lettere[i] || sosia_di(t[q], tipo.lettere[i]));
      ++q;
    }
    if (!letto) continue;
    if (tipo.poi_non_ascii) return true;  // not looked at
    if (tipo.intera) {
      if (q < t.size() && t[q] == '.') ++q;
      if (q >= t.size() || (t[q] != ' ' && t[q] != '\t' && static_cast<unsigned char>(t[q]) != 0xC2)) continue;
    }
    while (q < t.size() && (t[q] == ' ' || t[q] == '\t' || t[q] == '.')) ++q;
    if (q >= t.size()) continue;
    const char c = t[q];
    if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80 ||
        std::string_view("daeisl'0158").find(c) != std::string_view::npos)
      return true;
  }
  return false;
}

bool forse_indirizzo(std::string_view t, std::size_t p, CifraVicina& cifre) {
  return dopo_il_tipo(t, p) && cifre.entro(p, PORTATA_INDIRIZZO);
}

shared_types::Entities find_indirizzo(text::ValidUtf8 valido) {
  CifraVicina cifre(valido.bytes(), true);
  return find_indirizzo(
      valido, inizi_di_parola(valido, [&](std::string_view t, std::size_t p) { return forse_indirizzo(t, p, cifre); }));
}

shared_types::Entities find_indirizzo(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  shared_types::Entities out;
  for (const text::Match& m : spazi_indirizzo(valido, posti)) aggiungi(out, valido.bytes(), m, MARCATURA_INDIRIZZO, true);
  return out;
}

std::vector<text::Match> spazi_indirizzo(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  return modello_indirizzo().cerca(valido, posti);
}

const Marcatura& marcatura_indirizzo() { return MARCATURA_INDIRIZZO; }

}  // namespace karvelon::detection::completo
