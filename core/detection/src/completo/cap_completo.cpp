#include "completo/cap_completo.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "completo/parole.hpp"
#include "rules/cap.hpp"
#include "rules/contesto.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {


constexpr auto STRADE = std::to_array<std::string_view>({
    "via",   "viale", "v.le",  "vle",    "piazza", "p.zza", "p.za", "p.le",  "piazzale", "corso", "c.so",
    "largo", "l.go",  "vicolo", "vic.",  "loc.",   "loc",   "località", "localita", "frazione", "fraz.",
    "fraz",  "str.",  "strada", "v.",    "borgo",  "contrada", "c.da", "residente", "domicilio", "sede",
    "indirizzo", "lungomare", "lungotevere", "salita", "traversa",
});

constexpr std::size_t FINESTRA_RIGA = 120;

// The first word after `end`, past blanks, tabs, commas and hyphens, then any
// white space: whether it begins with an upper-case letter (ASCII or a
// capital accented letter of Latin-1).
bool segue_maiuscola(std::string_view t, std::size_t end) {
  std::size_t j = end;
  while (j < t.size() && (t[j] == ' ' || t[j] == '\t' || t[j] == ',' || t[j] == '-')) ++j;
  while (j < t.size() && (t[j] == ' ' || t[j] == '\t' || t[j] == '\n' || t[j] == '\r')) ++j;
  if (j >= t.size()) return false;
  if (t[j] >= 'A' && t[j] <= 'Z') return true;
  // À … Ý as C3 80 … C3 9D
  return static_cast<unsigned char>(t[j]) == 0xC3 && j + 1 < t.size() &&
         static_cast<unsigned char>(t[j + 1]) >= 0x80 && static_cast<unsigned char>(t[j + 1]) <= 0x9D;
}

// "Town (XX)" after the code: capitalised words on the same line, then a
// province of two capitals in parentheses.
bool segue_citta_e_provincia(std::string_view t, std::size_t end) {
  std::size_t j = end;
  while (j < t.size() && (t[j] == ' ' || t[j] == '-' || t[j] == ',')) ++j;
  if (!segue_maiuscola(t, j) || (j < t.size() && t[j] == '\n')) return false;
  const std::size_t limite = std::min(t.size(), j + 48);
  for (; j + 4 <= limite; ++j) {
    if (t[j] == '\n' || cifra(t[j])) return false;
    if (t[j] == '(' && t[j + 1] >= 'A' && t[j + 1] <= 'Z' && t[j + 2] >= 'A' && t[j + 2] <= 'Z' && t[j + 3] == ')')
      return true;
  }
  return false;
}

std::size_t inizio_riga(std::string_view t, std::size_t limite, std::size_t pos) {
  while (pos > limite && t[pos - 1] != '\n') --pos;
  return pos;
}

}  // namespace

bool forma_di_cap(std::string_view c) {
  if (c.size() != 5) return false;
  int lettere = 0;
  for (char x : c) {
    if (cifra(x)) continue;
    if (x == 'O' || x == 'I' || x == 'l' || x == 'S' || x == 'B') ++lettere;
    else return false;
  }
  return lettere <= 1 && cifra(c[0]) ? true : lettere == 0;
}

bool sembra_un_cap_completo(std::string_view t, std::size_t start, std::size_t end) {
  if (!segue_maiuscola(t, end))
    return parola_intera(t, inizio_finestra(t, start, 12), start, std::to_array<std::string_view>({"cap", "c.a.p"}));
  if (segue_citta_e_provincia(t, end)) return true;
  if (parola_intera(t, inizio_finestra(t, start, 12), start, std::to_array<std::string_view>({"cap", "c.a.p"})))
    return true;
  // A street word on the code's line, before it.
  const std::size_t riga = inizio_riga(t, inizio_finestra(t, start, FINESTRA_RIGA), start);
  if (parola_intera(t, riga, start, STRADE)) return true;
  // The code opens the second line of an address block.
  std::size_t k = riga;
  while (k < start && (t[k] == ' ' || t[k] == '\t')) ++k;
  if (k != start || riga == 0) return false;
  std::size_t fine_prima = riga - 1;  // the line feed
  if (fine_prima > 0 && t[fine_prima - 1] == '\r') --fine_prima;
  const std::size_t prima = inizio_riga(t, inizio_finestra(t, fine_prima, FINESTRA_RIGA), fine_prima);
  return parola_intera(t, prima, fine_prima, STRADE);
}

void trova_cap(const Richiesta& richiesta, Raccolta& trovati) {
  const std::string_view t = richiesta.testo.bytes();
  std::vector<text::Match> lista;
  contesto::ContestoCap contesto(t);
  // The default rule's candidates: its test first, then this profile's.
  for (const text::Match& p : corrispondenze_cap(richiesta.testo))
    if (contesto.sembra_un_cap(p.start, p.end) || sembra_un_cap_completo(t, p.start, p.end)) lista.push_back(p);
  // Five characters with one misread letter, found from their runs of digits.
  const std::size_t da_regola = lista.size();
  std::size_t ultimo = 0;
  for (const RunCifre& run : richiesta.parole->inizi_cifre) {
    // Four digits in all: the run at p holds one to four of them, and a
    // misread letter stands just before it or just after it.
    auto letta_male = [](char c) { return c == 'O' || c == 'I' || c == 'l' || c == 'S' || c == 'B'; };
    if (run.lunghezza > 4 || (!letta_male(run.dopo) && !letta_male(run.prima_di(1)))) continue;
    const std::size_t p = run.p;
    for (std::size_t indietro = std::min<std::size_t>(1, p) + 1; indietro-- > 0;) {
      const std::size_t s = p - indietro;
      if (s < ultimo || s + 5 > t.size()) continue;
      if ((s > 0 && di_parola(t, s - 1)) || (s + 5 < t.size() && di_parola(t, s + 5))) continue;
      const std::string_view c = t.substr(s, 5);
      if (!forma_di_cap(c) || std::all_of(c.begin(), c.end(), cifra)) continue;
      if (sembra_un_cap_completo(t, s, s + 5)) {
        lista.push_back({s, s + 5});
        ultimo = s + 5;
      }
    }
  }
  std::inplace_merge(lista.begin(), lista.begin() + static_cast<std::ptrdiff_t>(da_regola), lista.end(),
                     [](const text::Match& a, const text::Match& b) { return a.start < b.start; });
  const std::size_t base = trovati.size();
  for (const text::Match& m : lista) trovati.aggiungi(m, MARCATURA_CAP, false, trovati.size() - base);
}

}  // namespace karvelon::detection::completo
