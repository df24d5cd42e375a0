#include "completo/carta_completa.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "completo/parole.hpp"
#include "rules/carta_credito.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr std::array<std::string_view, 15> PAROLE_CARTA = {
    "carta",     "card",     "visa",      "mastercard", "maestro", "amex",    "american express", "postepay",
    "bancomat",  "prepagata", "pan",      "diners",     "cvv",     "credito", "debito",
};

// Words that make a number something else: a barcode, a payment notice, an
// article code.
constexpr std::array<std::string_view, 12> PAROLE_NON_CARTA = {
    "barcode", "ean", "ean13", "ean-13", "codice a barre", "avviso", "iuv", "articolo", "art.", "sku", "gtin", "cod. art",
};

// Bytes before a number where these words count.
constexpr std::size_t FINESTRA_CARTA = 50;

struct Letta {
  text::Match span;
  bool validato = false;
  bool letta_male = false;  // announced and checked already
};

std::string solo_cifre(std::string_view s) {
  std::string out;
  for (char c : s)
    if (cifra(c)) out.push_back(c);
  return out;
}

bool forma_di_carta(std::span<const std::size_t> gruppi) {
  std::size_t totale = 0;
  for (std::size_t g : gruppi) totale += g;
  if (gruppi.size() < 2 || totale < 13 || totale > 19 || gruppi[0] != 4) return false;
  if (gruppi.size() == 3 && gruppi[1] == 6 && (gruppi[2] == 5 || gruppi[2] == 4)) return true;
  for (std::size_t i = 1; i + 1 < gruppi.size(); ++i)
    if (gruppi[i] != 4) return false;
  return gruppi.back() >= 1 && gruppi.back() <= 4;
}

}  // namespace

std::optional<text::Match> leggi_carta_letta_male(std::string_view t, std::size_t inizio) {
  std::array<char, 19> cifre;
  std::size_t n = 0;
  std::size_t j = inizio;
  std::size_t fine = inizio;
  while (true) {
    const std::size_t a = j;
    const std::size_t n_prima = n;
    while (j < t.size() && cifra_letta(t[j]) >= 0) {
      if (n == cifre.size()) return std::nullopt;
      cifre[n++] = static_cast<char>('0' + cifra_letta(t[j++]));
    }
    if (j < t.size() && di_parola(t, j)) {  // the piece runs into a word
      n = n_prima;
      break;
    }
    fine = j;
    std::size_t k = j;
    while (k < t.size() && k - j < 2 && (t[k] == ' ' || t[k] == '.' || t[k] == '-')) ++k;
    if (k == j || k >= t.size() || cifra_letta(t[k]) < 0) break;
    j = k;
    if (a == j) break;
  }
  if (n < 13 || fine == inizio) return std::nullopt;
  if (!validate_luhn(std::string_view(cifre.data(), n))) return std::nullopt;
  return text::Match{inizio, fine};
}

namespace {

// continua_un_numero_letto with byte x of the text as b(x).
template <class Byte>
bool continua_un_numero_letto_con(std::size_t i, Byte b) {
  if (i < 2 || (b(i - 1) != ' ' && b(i - 1) != '.' && b(i - 1) != '-') || cifra_letta(b(i - 2)) < 0) return false;
  return !(lettera(b(i - 2)) && i >= 3 && lettera(b(i - 3)));  // "credito 4…" ends a word
}

}  // namespace

bool continua_un_numero_letto(std::string_view t, std::size_t i) {
  return continua_un_numero_letto_con(i, [&](std::size_t x) { return t[x]; });
}

bool carta_annunciata(std::string_view t, std::size_t start) {
  std::size_t da = inizio_finestra(t, start, FINESTRA_CARTA);
  for (std::size_t k = start; k > da; --k)
    if (cifra(t[k - 1])) {
      da = k;
      break;
    }
  return !parola_intera(t, da, start, PAROLE_NON_CARTA) && parola_intera(t, da, start, PAROLE_CARTA);
}

bool ean13_valido(std::string_view c) {
  if (c.size() != 13) return false;
  unsigned somma = 0;
  for (std::size_t i = 0; i < 12; ++i) somma += static_cast<unsigned>(c[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return (10 - somma % 10) % 10 == static_cast<unsigned>(c[12] - '0');
}

std::optional<text::Match> leggi_carta_a_gruppi(std::string_view t, std::size_t inizio, bool* luhn) {
  // The groups, as long as a separator is followed by a digit (at most 20
  // digits are read: more make no card).
  std::array<std::size_t, 20> gruppi;
  std::array<std::size_t, 20> fini;
  std::size_t k_gruppi = 0;
  char sep = 0;
  std::size_t j = inizio;
  std::size_t totale = 0;
  while (true) {
    const std::size_t a = j;
    while (j < t.size() && cifra(t[j]) && totale <= 19) ++j, ++totale;
    if (totale > 19) return std::nullopt;
    gruppi[k_gruppi] = j - a;
    fini[k_gruppi++] = j;
    if (j + 1 >= t.size() || (t[j] != ' ' && t[j] != '-') || !cifra(t[j + 1])) break;
    if (sep != 0 && t[j] != sep) break;
    sep = t[j];
    ++j;
  }
  if (fini[k_gruppi - 1] < t.size() && di_parola(t, fini[k_gruppi - 1])) return std::nullopt;
  // The longest prefix of a card's shape that passes the Luhn test, else
  // all the groups when they have such a shape.
  for (std::size_t k = k_gruppi; k >= 2; --k) {
    if (!forma_di_carta(std::span<const std::size_t>(gruppi.data(), k))) continue;
    const text::Match m{inizio, fini[k - 1]};
    if (validate_luhn(t.substr(m.start, m.end - m.start))) {
      if (luhn != nullptr) *luhn = true;
      return m;
    }
  }
  if (luhn != nullptr) *luhn = false;
  if (forma_di_carta(std::span<const std::size_t>(gruppi.data(), k_gruppi))) return text::Match{inizio, fini[k_gruppi - 1]};
  return std::nullopt;
}

void trova_carta(const Richiesta& richiesta, Raccolta& trovati) {
  const std::string_view t = richiesta.testo.bytes();
  std::vector<Letta> lista;
  for (const ParolaGiudicata& p : richiesta.parole->carta) lista.push_back({p.span, p.validato});
  std::size_t ultimo = 0;
  for (const RunCifre& run : richiesta.parole->inizi_cifre) {
    // A first group of four, not inside a longer run of groups.
    if (run.lunghezza != 4 || (run.dopo != ' ' && run.dopo != '-')) continue;
    const std::size_t i = run.p;
    if (i < ultimo || i + 5 >= t.size() || (t[i + 4] != ' ' && t[i + 4] != '-')) continue;
    if (i > 0 && di_parola(t, i - 1)) continue;
    if (i >= 2 && (t[i - 1] == ' ' || t[i - 1] == '-') && cifra(t[i - 2])) continue;
    bool luhn = false;
    if (const auto m = leggi_carta_a_gruppi(t, i, &luhn)) {
      lista.push_back({*m, luhn});
      ultimo = m->end;
    }
  }
  // Misread numbers: announced, Luhn-checked, where no number above lies.
  std::vector<text::Match> letti_male;
  ultimo = 0;
  for (const RunCifre& run : richiesta.parole->inizi_cifre) {
    anticipa_testo(richiesta.parole->inizi_cifre, run, t);
    // A run that ends the reading holds 12 digits at least (13 with a
    // look-alike letter before it).
    const char d = run.dopo;
    if (run.lunghezza < 12 && d != ' ' && d != '.' && d != '-' && cifra_letta(d) < 0) continue;
    // (Bytes p - 4 … p from the run: a run passed over reads nothing of the
    // text.)
    auto b = [&](std::size_t x) { return run.byte_a(t, x); };
    std::size_t i = run.p;
    if (i > 0 && cifra_letta(b(i - 1)) >= 0) --i;  // a look-alike letter first
    if (i < ultimo || (i > 0 && byte_di_parola(b(i - 1)))) continue;
    if (continua_un_numero_letto_con(i, b)) continue;
    // A run of fewer than 12 that ends at a separator is the reading's first
    // piece (with the look-alike before it): a digit or look-alike must
    // follow one or two separators, or the reading stops short of 13.
    if (run.lunghezza < 12 && (d == ' ' || d == '.' || d == '-')) {
      std::size_t k = run.p + run.lunghezza + 1;
      if (k < t.size() && (t[k] == ' ' || t[k] == '.' || t[k] == '-')) ++k;
      if (k >= t.size() || cifra_letta(t[k]) < 0) continue;
    }
    if (const auto m = leggi_carta_letta_male(t, i)) {
      ultimo = m->end;
      if (carta_annunciata(t, m->start)) letti_male.push_back(*m);
    }
  }
  if (!letti_male.empty()) {
    std::stable_sort(lista.begin(), lista.end(), [](const Letta& a, const Letta& b) { return a.span.start < b.span.start; });
    std::vector<Letta> unite;
    std::size_t k = 0;
    for (const text::Match& m : letti_male) {
      while (k < lista.size() && lista[k].span.end <= m.start) unite.push_back(lista[k++]);
      bool sovrapposto = false;
      for (std::size_t q = k; q < lista.size() && lista[q].span.start < m.end; ++q) sovrapposto = true;
      if (!unite.empty() && unite.back().span.end > m.start) sovrapposto = true;
      if (!sovrapposto) unite.push_back({m, true, true});
    }
    while (k < lista.size()) unite.push_back(lista[k++]);
    lista = std::move(unite);
  }
  std::stable_sort(lista.begin(), lista.end(), [](const Letta& a, const Letta& b) { return a.span.start < b.span.start; });

  const std::size_t base = trovati.size();
  for (const Letta& l : lista) {
    if (l.letta_male) {
      trovati.aggiungi(l.span, MARCATURA_CC, true, trovati.size() - base);
      continue;
    }
    const std::size_t da = inizio_finestra(t, l.span.start, FINESTRA_CARTA);
    if (parola_intera(t, da, l.span.start, PAROLE_NON_CARTA)) continue;
    if (!parola_intera(t, da, l.span.start, PAROLE_CARTA)) {
      if (!l.validato) continue;
      const std::string cifre = solo_cifre(t.substr(l.span.start, l.span.end - l.span.start));
      if (cifre.size() == 18 || ean13_valido(cifre)) continue;
    }
    trovati.aggiungi(l.span, MARCATURA_CC, l.validato, trovati.size() - base);
  }
}

}  // namespace karvelon::detection::completo
