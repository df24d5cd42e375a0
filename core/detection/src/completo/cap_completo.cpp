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

// A civic number as written after a street name: one to four digits (or
// look-alike letters, one digit at least), then "/B" or "/12" or one letter;
// "snc", "s.n.c.", or "bis"/"ter" after such a number.
bool numero_civico(std::string_view w, std::string_view prima) {
  std::string m;
  for (char c : w) m.push_back(minuscola(c));
  if (m == "snc" || m == "s.n.c.") return true;
  if (m == "bis" || m == "ter") return numero_civico(prima, {});
  std::size_t k = 0;
  bool vera = false;
  for (; k < w.size() && k < 4 && cifra_letta(w[k]) >= 0; ++k)
    if (cifra(w[k])) vera = true;
  if (!vera || (k < w.size() && cifra_letta(w[k]) >= 0 && cifra(w[k]))) return false;
  const std::string_view resto = w.substr(k);
  if (resto.empty()) return true;
  if (resto.size() == 1) return lettera(resto[0]);
  return resto[0] == '/' && resto.size() <= 3 && std::all_of(resto.begin() + 1, resto.end(), alfanumerico);
}

// Whether the code comes right after a civic number: past blanks, commas,
// hyphens and at most one line end.
bool dopo_numero_civico(std::string_view t, std::size_t start) {
  const std::size_t limite = inizio_finestra(t, start, 40);
  std::size_t b = start;
  int a_capo = 0;
  while (b > limite && (t[b - 1] == ' ' || t[b - 1] == '\t' || t[b - 1] == ',' || t[b - 1] == '-' ||
                        t[b - 1] == '\r' || (t[b - 1] == '\n' && ++a_capo <= 1)))
    --b;
  auto parola_prima = [&](std::size_t fine) {
    std::size_t a = fine;
    while (a > limite && t[a - 1] != ' ' && t[a - 1] != '\n' && t[a - 1] != '\t') --a;
    return a;
  };
  const std::size_t a = parola_prima(b);
  if (a == b || (a == limite && limite > 0)) return false;
  const std::size_t b2 = a > limite && t[a - 1] == ' ' ? a - 1 : a;
  const std::size_t a2 = parola_prima(b2);
  return numero_civico(t.substr(a, b - a), t.substr(a2, b2 - a2));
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
  return lettere <= 1;
}

std::optional<text::Match> leggi_cap_spezzato(std::string_view t, std::size_t s) {
  if ((s > 0 && di_parola(t, s - 1)) || s + 6 > t.size()) return std::nullopt;
  if (!cifra(t[s]) && !(cifra_letta(t[s]) >= 0 && cifra(t[s + 1]))) return std::nullopt;
  std::size_t j = s;
  int lettere = 0, pezzi = 0;
  std::size_t n = 0;
  while (true) {
    const std::size_t a = j;
    for (; j < t.size() && cifra_letta(t[j]) >= 0 && n < 6; ++j, ++n) lettere += cifra(t[j]) ? 0 : 1;
    if (j == a) return std::nullopt;
    ++pezzi;
    if (pezzi == 2 || j + 1 >= t.size() || (t[j] != ' ' && t[j] != '.') || cifra_letta(t[j + 1]) < 0) break;
    ++j;
  }
  if (pezzi != 2 || n != 5 || lettere > 1 || (j < t.size() && di_parola(t, j))) return std::nullopt;
  return text::Match{s, j};
}

namespace {

// cap_spezzato_continua with byte x of the text as b(x).
template <class Byte>
bool cap_spezzato_continua_con(std::size_t s, Byte b) {
  return s >= 2 && (b(s - 1) == ' ' || b(s - 1) == '.') && cifra(b(s - 2));
}

}  // namespace

bool cap_spezzato_continua(std::string_view t, std::size_t s) {
  return cap_spezzato_continua_con(s, [&](std::size_t x) { return t[x]; });
}

bool sembra_un_cap_completo(std::string_view t, std::size_t start, std::size_t end) {
  if (!segue_maiuscola(t, end))
    return parola_intera(t, inizio_finestra(t, start, 12), start, std::to_array<std::string_view>({"cap", "c.a.p"}));
  if (segue_citta_e_provincia(t, end)) return true;
  if (parola_intera(t, inizio_finestra(t, start, 12), start, std::to_array<std::string_view>({"cap", "c.a.p"})))
    return true;
  // Right after a civic number (the street's name may be misread).
  if (dopo_numero_civico(t, start)) return true;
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

std::vector<text::Match> corrispondenze_cap_dai_run(text::ValidUtf8 testo, const std::vector<RunCifre>& runs) {
  std::vector<text::Match> out;
  for (const RunCifre& run : runs)
    if (run.lunghezza == 5 && cinque_isolate(testo, run.p)) out.push_back({run.p, run.p + 5});
  return out;
}

void trova_cap(const Richiesta& richiesta, Raccolta& trovati) {
  const std::string_view t = richiesta.testo.bytes();
  std::vector<text::Match> lista;
  contesto::ContestoCap contesto(t);
  // The default rule's candidates: its test first, then this profile's.
  for (const text::Match& p : corrispondenze_cap_dai_run(richiesta.testo, richiesta.parole->inizi_cifre))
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
  // Codes broken in two by text recognition ("42 121", "2012.1"), where none
  // of the above lies.
  std::vector<text::Match> spezzati;
  ultimo = 0;
  for (const RunCifre& run : richiesta.parole->inizi_cifre) {
    anticipa_testo(richiesta.parole->inizi_cifre, run, t);
    if (run.lunghezza > 4 || (run.dopo != ' ' && run.dopo != '.' && cifra_letta(run.dopo) < 0)) continue;
    // (Bytes p - 4 … p from the run: a run passed over reads nothing of the
    // text. The reader's own first tests come first for the same reason.)
    auto b = [&](std::size_t x) { return run.byte_a(t, x); };
    std::size_t s = run.p;
    if (s > 0 && cifra_letta(b(s - 1)) >= 0) --s;  // a look-alike letter first
    if (s < ultimo || cap_spezzato_continua_con(s, b)) continue;
    if ((s > 0 && byte_di_parola(b(s - 1))) || s + 6 > t.size()) continue;
    // A run that ends at a space or full stop is the reading's first piece
    // (with the look-alike before it): the second begins right after that
    // byte, with a digit or look-alike, or nothing is read.
    if (run.dopo == ' ' || run.dopo == '.') {
      const std::size_t secondo = run.p + run.lunghezza + 1;
      if (secondo >= t.size() || cifra_letta(t[secondo]) < 0) continue;
    }
    if (const auto m = leggi_cap_spezzato(t, s)) {
      ultimo = m->end;
      if (sembra_un_cap_completo(t, m->start, m->end)) spezzati.push_back(*m);
    }
  }
  if (!spezzati.empty()) {
    std::vector<text::Match> unite;
    std::size_t k = 0;
    for (const text::Match& m : spezzati) {
      while (k < lista.size() && lista[k].end <= m.start) unite.push_back(lista[k++]);
      if ((k < lista.size() && lista[k].start < m.end) || (!unite.empty() && unite.back().end > m.start)) continue;
      unite.push_back(m);
    }
    while (k < lista.size()) unite.push_back(lista[k++]);
    lista = std::move(unite);
  }
  const std::size_t base = trovati.size();
  for (const text::Match& m : lista) trovati.aggiungi(m, MARCATURA_CAP, false, trovati.size() - base);
}

}  // namespace karvelon::detection::completo
