#include "completo/indirizzo.hpp"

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

std::string alternativa(const std::vector<std::string_view>& parole) {
  std::string out;
  for (std::string_view p : parole) {
    if (!out.empty()) out += '|';
    // Letters outside ASCII are written as they are, in both cases.
    if (p == "località") out += "[lL][oO][cC][aA][lL][iI][tT](?:à|À|a')";
    else out += ogni_maiuscola(p);
  }
  return out;
}

std::string pattern_indirizzo() {
  const std::string bianco = "[ \\t\\x{A0}]";
  const std::string tipo = std::string(text::NOT_WORD_BEFORE) + "(?:(?:" + alternativa(parole_intere()) + ")" +
                           bianco + "{1,3}|(?:" + alternativa(abbreviazioni()) + ")" + bianco + "{0,3})";
  // A capitalised word of the name (letters, apostrophes and hyphens inside,
  // an initial's full stop after), or a linking word before one.
  const std::string parola = "\\p{Lu}[\\p{L}\\p{M}'\\x{2019}\\-]{0,30}\\.?";
  const std::string legame =
      "(?:(?:di|del|dello|della|dei|degli|delle|da|dal|dalla|e|ed|in|al|alla|alle|ai|sul|sulla|sui)" + bianco +
      "{1,3}|(?:d|dell|dall|sull|l|all|sant)['\\x{2019}])";
  const std::string nome = "(?:" + legame + ")?" + parola + "(?:" + bianco + "{1,3}(?:" + legame + ")?" + parola +
                           "){0,5}";
  const std::string civico = "(?:" + bianco + "{0,3}," + bianco + "{0,3}|" + bianco + "{1,3})(?:(?:" + ogni_maiuscola("n") +
                             "|" + ogni_maiuscola("nr") + "|" + ogni_maiuscola("civ") + ")(?:\\.|°|º)" + bianco +
                             "{0,3})?[1-9][0-9]{0,3}(?:" + bianco + "?/" + bianco + "?[0-9A-Za-z]{1,3}|[A-Za-z]|" +
                             bianco + "{1,3}bis)?" + std::string(text::NOT_WORD_AFTER);
  return tipo + nome + civico;
}

// What may follow the start of a street type in an address: the whole ASCII
// part of one of the types that begin there, for a full word a space, and
// after the spaces a capital, the first letter of a linking word or a byte
// outside ASCII. Every match of the pattern passes; most words do not.
bool dopo_il_tipo(std::string_view t, std::size_t p) {
  const char iniziale = minuscola(t[p]);
  for (std::string_view tipo : tipi_di_strada()) {
    if (tipo[0] != iniziale) continue;
    std::size_t k = 0;
    while (k < tipo.size() && static_cast<unsigned char>(tipo[k]) < 0x80) ++k;
    if (!comincia_con(t, p, tipo.substr(0, k))) continue;
    if (k < tipo.size()) return true;  // a letter outside ASCII follows: not looked at
    std::size_t q = p + k;
    if (tipo.find('.') == std::string_view::npos && (q >= t.size() || (t[q] != ' ' && t[q] != '\t' && static_cast<unsigned char>(t[q]) != 0xC2)))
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
  static const Radici radici = radici_di(tipi_di_strada());
  return radice_a(t, p, radici) && cifre.entro(p, PORTATA_INDIRIZZO) && dopo_il_tipo(t, p);
}

Entities find_indirizzo(text::ValidUtf8 valido) {
  CifraVicina cifre(valido.bytes());
  return find_indirizzo(
      valido, inizi_di_parola(valido, [&](std::string_view t, std::size_t p) { return forse_indirizzo(t, p, cifre); }));
}

Entities find_indirizzo(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  Entities out;
  for (const text::Match& m : modello_indirizzo().cerca(valido, posti))
    aggiungi(out, valido.bytes(), m, MARCATURA_INDIRIZZO, true);
  return out;
}

}  // namespace karvelon::detection::completo
