#include "completo/indirizzo.hpp"

#include <array>

#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_INDIRIZZO{"indirizzo_", "[INDIRIZZO_", EntityCategory::Indirizzo};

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

// The street types as one alternation, in any letter case. A full word may
// hold a space or full stop that text recognition inserted before any letter
// after the first ("V ia", "F.razione"); letters outside ASCII are written
// as they are, in both cases.
std::string alternativa(const std::vector<std::string_view>& parole, bool spezzabili) {
  std::string out;
  for (std::string_view p : parole) {
    if (!out.empty()) out += '|';
    const bool localita = p == "località";
    const std::string_view ascii = localita ? std::string_view("localit") : p;
    if (!spezzabili) {
      out += ogni_maiuscola(ascii);
    } else {
      for (std::size_t i = 0; i < ascii.size(); ++i) {
        if (i > 0) out += "[ .]?";
        out += ogni_maiuscola(ascii.substr(i, 1));
      }
    }
    if (localita) out += "(?:à|À|a')";
  }
  return out;
}

std::string pattern_indirizzo() {
  const std::string bianco = "[ \\t\\x{A0}]";
  const std::string tipo = std::string(text::NOT_WORD_BEFORE) + "(?:(?:" + alternativa(parole_intere(), true) + ")" +
                           bianco + "{1,3}|(?:" + alternativa(abbreviazioni(), false) + ")" + bianco + "{0,3})";
  // A capitalised word of the name (letters, apostrophes and hyphens inside,
  // an initial's full stop after), or a linking word before one.
  // A space or full stop inserted inside the word leaves a lower-case rest.
  const std::string lettere = "[\\p{L}\\p{M}'\\x{2019}\\-]{0,30}";
  const std::string parola = "\\p{Lu}" + lettere + "(?:[ .]\\p{Ll}" + lettere + ")?\\.?";
  const std::string legame =
      "(?:(?:di|del|dello|della|dei|degli|delle|da|dal|dalla|e|ed|in|al|alla|alle|ai|sul|sulla|sui)" + bianco +
      "{1,3}|(?:d|dell|dall|sull|l|all|sant)['\\x{2019}])";
  const std::string nome = "(?:" + legame + ")?" + parola + "(?:" + bianco + "{1,3}(?:" + legame + ")?" + parola +
                           "){0,5}";
  const std::string civico = "(?:" + bianco + "{0,3}," + bianco + "{0,3}|" + bianco + "{1,3})(?:(?:" + ogni_maiuscola("n") +
                             "|" + ogni_maiuscola("nr") + "|" + ogni_maiuscola("civ") + ")(?:\\.|°|º)" + bianco +
                             "{0,3})?(?:[1-9][0-9OIlSB]{0,3}(?:" + bianco + "?/" + bianco + "?[0-9A-Za-z]{1,3}|[A-Za-z]|" +
                             bianco + "{1,3}bis)?|" + ogni_maiuscola("snc") + "|" + ogni_maiuscola("s.n.c.") + ")" +
                             std::string(text::NOT_WORD_AFTER);
  return tipo + nome + civico;
}

// What may follow the start of a street type in an address: the whole ASCII
// part of one of the types that begin there, for a full word a space, and
// after the spaces a capital, the first letter of a linking word or a byte
// outside ASCII. Every match of the pattern passes; most words do not.
// A street type as the quick look reads it.
struct TipoLetto {
  std::string_view ascii;  // its ASCII part
  bool intera;             // a full word (no full stop): may be split, needs a space
  bool poi_non_ascii;      // a letter outside ASCII follows the ASCII part
};

// The street types by their first letter.
const std::array<std::vector<TipoLetto>, 26>& tipi_per_iniziale() {
  static const auto tabella = [] {
    std::array<std::vector<TipoLetto>, 26> out;
    for (std::string_view tipo : tipi_di_strada()) {
      std::size_t k = 0;
      while (k < tipo.size() && static_cast<unsigned char>(tipo[k]) < 0x80) ++k;
      out[static_cast<std::size_t>(tipo[0] - 'a')].push_back(
          {tipo.substr(0, k), tipo.find('.') == std::string_view::npos, k < tipo.size()});
    }
    return out;
  }();
  return tabella;
}

// For each first letter, the bytes that may come second in a street type
// (a full stop of an abbreviation, or a letter in lower case).
const std::array<std::array<bool, 256>, 26>& seconde() {
  static const auto tabella = [] {
    std::array<std::array<bool, 256>, 26> out{};
    for (std::string_view tipo : tipi_di_strada()) out[static_cast<std::size_t>(tipo[0] - 'a')][static_cast<unsigned char>(tipo[1])] = true;
    return out;
  }();
  return tabella;
}

bool dopo_il_tipo(std::string_view t, std::size_t p) {
  const char iniziale = minuscola(t[p]);
  if (iniziale < 'a' || iniziale > 'z' || p + 1 >= t.size()) return false;
  // The second letter, after a space or stop that text recognition inserted.
  const auto& seconda = seconde()[static_cast<std::size_t>(iniziale - 'a')];
  const char dopo = minuscola(t[p + 1]);
  const char ancora = p + 2 < t.size() ? minuscola(t[p + 2]) : '\0';
  if (!seconda[static_cast<unsigned char>(dopo)] &&
      !((dopo == ' ' || dopo == '.') && seconda[static_cast<unsigned char>(ancora)]))
    return false;
  for (const TipoLetto& tipo : tipi_per_iniziale()[static_cast<std::size_t>(iniziale - 'a')]) {
    // The ASCII part, with a space or stop before a letter of a full word.
    std::size_t q = p + 1;
    bool letto = true;
    for (std::size_t i = 1; i < tipo.ascii.size() && letto; ++i)
      letto = passo(t, q, tipo.intera ? " ." : "", [&](char c) { return minuscola(c) == tipo.ascii[i]; });
    if (!letto) continue;
    if (tipo.poi_non_ascii) return true;  // not looked at
    if (tipo.intera && (q >= t.size() || (t[q] != ' ' && t[q] != '\t' && static_cast<unsigned char>(t[q]) != 0xC2)))
      continue;
    while (q < t.size() && (t[q] == ' ' || t[q] == '\t')) ++q;
    if (q >= t.size()) continue;
    const char c = t[q];
    if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80 || std::string_view("daeisl").find(c) != std::string_view::npos)
      return true;
  }
  return false;
}

}  // namespace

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

bool forse_indirizzo(std::string_view t, std::size_t p, CifraVicina& cifre) {
  return cifre.entro(p, PORTATA_INDIRIZZO) && dopo_il_tipo(t, p);
}

Entities find_indirizzo(text::ValidUtf8 valido) {
  CifraVicina cifre(valido.bytes(), true);
  return find_indirizzo(
      valido, inizi_di_parola(valido, [&](std::string_view t, std::size_t p) { return forse_indirizzo(t, p, cifre); }));
}

Entities find_indirizzo(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  Entities out;
  for (const text::Match& m : spazi_indirizzo(valido, posti)) aggiungi(out, valido.bytes(), m, MARCATURA_INDIRIZZO, true);
  return out;
}

std::vector<text::Match> spazi_indirizzo(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  return modello_indirizzo().cerca(valido, posti);
}

const Marcatura& marcatura_indirizzo() { return MARCATURA_INDIRIZZO; }

}  // namespace karvelon::detection::completo
