#include "completo/codice_fiscale_completo.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "annunciati.hpp"
#include "completo/parole.hpp"
#include "pipeline.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr std::array<bool, 16> POSIZIONE_CIFRA = {false, false, false, false, false, false, true,  true,
                                                  false, true,  true,  false, true,  true,  true,  false};

// Bit 1: the upper-cased byte can stand in a letter position (a letter, or a
// digit read as a letter); bit 2: in a digit position (a digit, an omocodia
// letter or a misread letter).
constexpr std::array<unsigned char, 256> ADATTI = [] {
  std::array<unsigned char, 256> a{};
  for (int c = 'A'; c <= 'Z'; ++c) a[c] = 1;
  for (char c : std::string_view("012568")) a[static_cast<unsigned char>(c)] = 1;
  for (int c = '0'; c <= '9'; ++c) a[c] |= 2;
  for (char c : std::string_view("LMNPQRSTUVBDGIOZ")) a[static_cast<unsigned char>(c)] |= 2;
  return a;
}();

// Whether the upper-cased character `c` can stand at position `p`.
bool adatto(char c, std::size_t p) {
  return (ADATTI[static_cast<unsigned char>(c)] & (POSIZIONE_CIFRA[p] ? 2 : 1)) != 0;
}

struct Letto {
  text::Match span;
  bool validato = false;
};

}  // namespace

std::optional<text::Match> leggi_codice_fiscale(std::string_view t, std::size_t inizio) {
  std::array<char, 16> c;
  std::size_t n = 0;
  std::size_t j = inizio;
  int a_capo = 0;
  int cifre = 0;
  int cifre_per_lettere = 0;  // digits read in letter positions: at most one
  while (n < 16) {
    if (j < t.size() && alfanumerico(t[j])) {
      const char u = maiuscola(t[j++]);
      if (!adatto(u, n)) return std::nullopt;
      if (POSIZIONE_CIFRA[n] && cifra(u)) ++cifre;
      if (!POSIZIONE_CIFRA[n] && cifra(u) && (n < 6 || ++cifre_per_lettere > 1)) return std::nullopt;
      c[n++] = u;
      continue;
    }
    // A run of separators, then a letter or digit.
    j = oltre_i_separatori(t, j, a_capo);
    if (j == 0) return std::nullopt;
  }
  if (j < t.size() && di_parola(t, j)) return std::nullopt;
  if (cifre < 4 || !come_validato(std::string_view(c.data(), c.size()))) return std::nullopt;
  return text::Match{inizio, j};
}

void trova_codice_fiscale(const Richiesta& richiesta, Raccolta& trovati) {
  const std::string_view t = richiesta.testo.bytes();
  const std::vector<ParolaGiudicata>& regola = richiesta.parole->cf;
  std::vector<Letto> lista;
  for (const ParolaGiudicata& p : regola) lista.push_back({p.span, p.validato});
  // Every other form opens with six letters and holds at least four digits
  // in its digit positions, so its first digit is its seventh to eleventh
  // character and starts a run of digits. From each run of digits, the
  // starts tried are the word starts reached by walking back over six to ten
  // letters (each step past at most three separators).
  std::size_t ultimo = 0;  // the end of the last code found
  std::vector<std::size_t> inizi;
  std::size_t cursore = 0, chiesto = 0;  // into `regola`, and the start it was moved to
  for (const RunCifre& run : richiesta.parole->inizi_cifre) {
    anticipa_testo(richiesta.parole->inizi_cifre, run, t);
    // A letter stands just before the run, or past separators.
    const std::size_t p = run.p;
    if (p <= ultimo || (!lettera(run.prima_di(1)) && !separatore(run.prima_di(1)))) continue;
    // (Bytes p - 4 … p - 1 from the run: a run passed over reads nothing of
    // the text.)
    std::size_t q = p;
    while (q > ultimo && p - q < 3 && separatore(run.byte_a(t, q - 1))) --q;
    if (q == ultimo || !lettera(run.byte_a(t, q - 1))) continue;
    inizi.clear();
    std::size_t j = p;
    for (int passi = 0; passi <= 10 && j > ultimo; ++passi) {
      if (passi > 0) {
        std::size_t k = j;
        while (k > ultimo && j - k < 3 && separatore(t[k - 1])) --k;
        if (k == ultimo || !lettera(t[k - 1])) break;
        j = k - 1;
      }
      if (passi >= 6 && (j == 0 || !di_parola(t, j - 1))) inizi.push_back(j);
    }
    // Left to right, so that a code found first is the leftmost.
    for (auto it = inizi.rbegin(); it != inizi.rend(); ++it) {
      const std::size_t i = *it;
      if (i < ultimo) continue;
      // The first of the default rule's findings from i on: the starts come
      // in increasing order (those of a run lie past the run before it, as
      // the walk back crosses no digit), so a cursor finds it; lower_bound
      // should one ever come earlier.
      if (i < chiesto)
        cursore = static_cast<std::size_t>(
            std::lower_bound(regola.begin(), regola.end(), i,
                             [](const ParolaGiudicata& d, std::size_t s) { return d.span.start < s; }) -
            regola.begin());
      chiesto = i;
      while (cursore < regola.size() && regola[cursore].span.start < i) ++cursore;
      if (cursore < regola.size() && regola[cursore].span.start == i) continue;
      if (const auto m = leggi_codice_fiscale(t, i)) {
        lista.push_back({*m, true});
        ultimo = m->end;
        break;
      }
    }
  }
  std::stable_sort(lista.begin(), lista.end(), [](const Letto& a, const Letto& b) { return a.span.start < b.span.start; });
  const std::size_t base = trovati.size();
  for (const Letto& l : lista) trovati.aggiungi(l.span, MARCATURA_CF, l.validato, trovati.size() - base);
}

void trova_codice_fiscale_annunciato(const Richiesta& richiesta, Raccolta& trovati) {
  std::vector<text::Match> spans;
  if (richiesta.parole != nullptr && richiesta.parole->posti_raccolti) {
    // The places where a label may begin, from the walk of Posti.
    RicercaEtichette ricerca(richiesta.testo.bytes());
    for (const std::size_t s : richiesta.parole->c_libere) ricerca.c_libera(s);
    spans = ricerca.spans();
  } else {
    spans = spans_annunciati(richiesta.testo);
  }
  const std::size_t base = trovati.size();
  for (const text::Match& m : spans)
    trovati.aggiungi(m, MARCATURA_CF_ETICHETTA, true, trovati.size() - base);
}

}  // namespace karvelon::detection::completo
