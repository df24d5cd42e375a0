#include "completo/data_nascita.hpp"

#include <array>
#include <string>
#include <vector>

#include "karvelon/text/unicode_pattern.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr Marcatura MARCATURA_DATA_NASCITA{"data_nascita_", "[DATA_NASCITA_", shared_types::EntityCategory::DataNascita};

constexpr std::array<std::string_view, 12> MESI = {"gennaio", "febbraio", "marzo",     "aprile",
                                                   "maggio",  "giugno",   "luglio",    "agosto",
                                                   "settembre", "ottobre", "novembre", "dicembre"};

// The look-alikes text recognition reads for a lower-case letter of the
// announcing words.
std::string_view sosia(char c) {
  switch (c) {
    case 'o': return "0";
    case 'i': case 'l': return "1";
    case 's': return "5";
    case 'b': return "8";
    default: return "";
  }
}

// An announcing word as text recognition may leave it: each letter in any
// case or as its look-alike, one space or full stop allowed before each
// letter after the first.
std::string parola_letta(std::string_view parola) {
  std::string out;
  for (std::size_t i = 0; i < parola.size(); ++i) {
    if (i > 0) out += "[ .]?";
    const char c = parola[i];
    out += '[';
    out += c;
    out += static_cast<char>(c - 'a' + 'A');
    out += sosia(c);
    out += ']';
  }
  return out;
}

// Reads `parola` at `k` as parola_letta describes it; the end, or NESSUNO.
std::size_t leggi_parola(std::string_view t, std::size_t k, std::string_view parola) {
  for (std::size_t i = 0; i < parola.size(); ++i) {
    auto uguale = [&](char c) { return minuscola(c) == parola[i] || (c != '\0' && uno_di(sosia(parola[i]), c)); };
    if (!passo(t, k, i > 0 ? " ." : "", uguale)) return NESSUNO;
  }
  return k;
}

std::string pattern_data_nascita() {
  const std::string b = "[ \\t\\x{A0}]";               // a space on the line
  const std::string s = "[ \\t\\r\\n\\x{A0}]";          // any space
  // A full stop may follow each announcing word ("nata. a", "a. Bari",
  // "Data. di").
  const std::string nato = parola_letta("nat") + "[ .]?[oaOA0](?:/[oaOA0])?\\.?";
  // "a Roma (RM)": one to four words before "il".
  const std::string luogo = "(?:" + b + "{1,3}[aA]\\.?(?:" + b + "{1,3}[^\\s]{1,30}){1,4})?";
  const std::string annuncio =
      std::string(text::NOT_WORD_BEFORE) + "(?:" + nato + luogo + s + "{1,3}" + parola_letta("il") + "(?:" + s + "{1,3}" +
      parola_letta("giorno") + ")?|" + nato + s + "{1,3}" + parola_letta("in") + s + "{1,3}" + parola_letta("data") +
      "|" + parola_letta("data") + "\\.?" + s + "{1,3}(?:" + parola_letta("di") + "\\.?" + s + "{1,3})?" +
      parola_letta("nascita") + "|[dD][ .]?\\." + b + "?[nN][ .]?\\.)";
  const std::string c = "[0-9OIlSB]";  // a digit as read
  // Text recognition may put a space or a full stop inside a number.
  const std::string numero2 = c + "(?:[ .]?" + c + ")?";
  const std::string anno = c + "(?:[ .]?" + c + "){3}|" + c + "[ .]?" + c;
  // A space or full stop may stand on either side of a separator ("13./7",
  // "10-02.-1953", "13..07").
  const std::string sep = "[ .]?[/.\\-][ .]?";
  // A month's name with a full stop inside it ("giu.gno") or after it.
  std::string mesi;
  for (std::string_view m : MESI) {
    if (!mesi.empty()) mesi += '|';
    for (std::size_t i = 0; i < m.size(); ++i) {
      if (i > 0) mesi += "\\.?";
      mesi += ogni_maiuscola(m.substr(i, 1));
    }
  }
  const std::string data = "(?:" + numero2 + sep + numero2 + sep + "(?:" + anno + ")|" + numero2 +
                           "(?:°|º)?" + b + "{1,3}(?:" + mesi + ")\\.?" + b + "{1,3}" + c + "(?:[ .]?" + c + "){3})";
  return annuncio + "[ \\t\\r\\n\\x{A0}:,]{0,6}\\K(?=.{0,9}?[0-9])" + data + std::string(text::NOT_WORD_AFTER);
}

// What may follow the start of an announcement: "nat", "data" with "di" or
// "nascita" after it, or "d." with "n" after it (as text recognition may
// leave them). Every match of the pattern passes; the many other words that
// begin with "d" or "n" do not.
bool forse_annuncio(std::string_view t, std::size_t p) {
  auto spazio = [&](std::size_t q) { return q < t.size() && (t[q] == ' ' || t[q] == '\t' || t[q] == '\r' || t[q] == '\n'); };
  auto alto = [&](std::size_t q) { return q < t.size() && static_cast<unsigned char>(t[q]) >= 0x80; };
  if (leggi_parola(t, p, "nat") != NESSUNO) return true;
  if (const std::size_t fine = leggi_parola(t, p, "data"); fine != NESSUNO) {
    std::size_t q = fine;
    if (q < t.size() && t[q] == '.') ++q;
    while (spazio(q)) ++q;
    return alto(q) || comincia_con(t, q, "d") || comincia_con(t, q, "n");
  }
  if (minuscola(t[p]) == 'd') {
    // "d.", "d .", "d..", then a blank maybe and "n".
    std::size_t q = p + 1;
    if (q < t.size() && t[q] == ' ') ++q;
    if (q >= t.size() || t[q] != '.') return false;
    ++q;
    if (q < t.size() && t[q] == '.') ++q;
    if (spazio(q) && t[q] != '\r' && t[q] != '\n') ++q;
    return alto(q) || comincia_con(t, q, "n");
  }
  return false;
}

}  // namespace

const ModelloAncorato& modello_data_nascita() {
  static const ModelloAncorato modello(pattern_data_nascita());
  return modello;
}

bool data_esistente(std::string_view data) {
  // A number as read: spaces, full stops, degree signs and other bytes
  // outside ASCII passed over, misread letters read as digits; -1 if
  // anything else.
  auto numero = [](std::string_view parte) {
    int n = 0, cifre = 0;
    for (char ch : parte) {
      if (ch == ' ' || ch == '.' || static_cast<unsigned char>(ch) >= 0x80) continue;
      const int d = cifra_letta(ch);
      if (d < 0 || ++cifre > 4) return -1;
      n = n * 10 + d;
    }
    return cifre == 0 ? -1 : n;
  };
  int giorno = -1, mese = -1;
  // A month name is the only run of three or more letters a date can hold
  // (full stops inside it passed over: "giu.gno").
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t j = i;
    while (j < data.size() &&
           (lettera_ascii(data[j]) || (j > i && data[j] == '.' && j + 1 < data.size() && lettera_ascii(data[j + 1]))))
      ++j;
    if (j - i >= 3) {
      std::string parola;
      for (std::size_t k = i; k < j; ++k)
        if (data[k] != '.') parola += minuscola(data[k]);
      for (std::size_t m = 0; m < MESI.size(); ++m)
        if (parola == MESI[m]) mese = static_cast<int>(m) + 1;
      giorno = numero(data.substr(0, i));
      break;
    }
    i = j == i ? i + 1 : j;
  }
  if (mese < 0) {
    // Full stops separate the numbers only when no slash or hyphen does
    // (otherwise they were put inside a number by text recognition).
    const std::string_view separatori =
        data.find_first_of("/-") == std::string_view::npos ? std::string_view("/.-") : std::string_view("/-");
    // A separator with the spaces and stops next to it ("13..07").
    const std::size_t a = data.find_first_of(separatori);
    const std::size_t dopo_a = a == std::string_view::npos ? a : data.find_first_not_of(" ./-", a);
    const std::size_t b = dopo_a == std::string_view::npos ? dopo_a : data.find_first_of(separatori, dopo_a);
    if (b == std::string_view::npos) return false;
    giorno = numero(data.substr(0, a));
    mese = numero(data.substr(dopo_a, b - dopo_a));
  }
  constexpr std::array<int, 12> GIORNI = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return mese >= 1 && mese <= 12 && giorno >= 1 && giorno <= GIORNI[static_cast<std::size_t>(mese - 1)];
}

bool forse_data_nascita(std::string_view t, std::size_t p, CifraVicina& cifre) {
  const char c = minuscola(t[p]);
  return (c == 'n' || c == 'd') && forse_annuncio(t, p) && cifre.entro(p, PORTATA_DATA_NASCITA);
}

shared_types::Entities find_data_nascita(text::ValidUtf8 valido) {
  CifraVicina cifre(valido.bytes());
  return find_data_nascita(valido, inizi_di_parola(valido, [&](std::string_view t, std::size_t p) {
                             return forse_data_nascita(t, p, cifre);
                           }));
}

std::vector<Riscontro> riscontri_data_nascita(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  const std::string_view t = valido.bytes();
  std::vector<Riscontro> out;
  for (const text::Match& m : modello_data_nascita().cerca(valido, posti))
    out.push_back({m, data_esistente(t.substr(m.start, m.end - m.start))});
  return out;
}

shared_types::Entities find_data_nascita(text::ValidUtf8 valido, const std::vector<std::size_t>& posti) {
  shared_types::Entities out;
  for (const Riscontro& r : riscontri_data_nascita(valido, posti)) aggiungi(out, valido.bytes(), r.span, MARCATURA_DATA_NASCITA, r.validato);
  return out;
}

const Marcatura& marcatura_data_nascita() { return MARCATURA_DATA_NASCITA; }

}  // namespace karvelon::detection::completo
