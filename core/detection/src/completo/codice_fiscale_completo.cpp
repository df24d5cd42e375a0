#include "completo/codice_fiscale_completo.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "completo/parole.hpp"
#include "karvelon/detection/scan.hpp"
#include "karvelon/text/word_runs.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection::completo {

namespace {

constexpr std::array<bool, 16> POSIZIONE_CIFRA = {false, false, false, false, false, false, true,  true,
                                                  false, true,  true,  false, true,  true,  true,  false};

bool separatore(char c) { return c == ' ' || c == '\t' || c == '.' || c == '-' || c == '\r' || c == '\n'; }

// Whether the upper-cased character `c` can stand at position `p`.
bool adatto(char c, std::size_t p) {
  if (POSIZIONE_CIFRA[p]) return cifra(c) || cifra_da_omocodia(c) || cifra_da_confusione(c);
  return lettera(c) || (cifra(c) && lettera_da_confusione(c));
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
      if (!POSIZIONE_CIFRA[n] && cifra(u) && ++cifre_per_lettere > 1) return std::nullopt;
      c[n++] = u;
      continue;
    }
    std::size_t k = j;
    while (k < t.size() && k - j < 3 && separatore(t[k])) {
      if (t[k] == '\n') ++a_capo;
      ++k;
    }
    if (k == j || a_capo > 1 || k >= t.size() || !alfanumerico(t[k])) return std::nullopt;
    j = k;
  }
  if (j < t.size() && di_parola(t, j)) return std::nullopt;
  if (cifre < 4 || !come_validato(std::string_view(c.data(), c.size()))) return std::nullopt;
  return text::Match{inizio, j};
}

void trova_codice_fiscale(const Richiesta& richiesta, Entities& trovati) {
  const std::string_view t = richiesta.testo.bytes();
  std::vector<Letto> lista;
  std::vector<std::size_t> inizi_regola;
  text::for_each_word_run(richiesta.testo, 16, [&](const text::WordRun& p) {
    if (const auto v = cf_su_parola(t, p)) {
      lista.push_back({{p.start, p.end}, *v});
      inizi_regola.push_back(p.start);
    }
  });
  // Every other form starts at a letter that begins a word, with a digit
  // among the next 64 bytes (a code holds at least four).
  std::size_t prossima_cifra = 0;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (!lettera(t[i]) || (i > 0 && di_parola(t, i - 1))) continue;
    if (prossima_cifra < i) prossima_cifra = i;
    while (prossima_cifra < t.size() && !cifra(t[prossima_cifra])) ++prossima_cifra;
    if (prossima_cifra >= t.size()) break;
    if (prossima_cifra - i > 64) continue;
    if (std::binary_search(inizi_regola.begin(), inizi_regola.end(), i)) continue;
    if (const auto m = leggi_codice_fiscale(t, i)) {
      lista.push_back({*m, true});
      i = m->end;
    }
  }
  std::stable_sort(lista.begin(), lista.end(), [](const Letto& a, const Letto& b) { return a.span.start < b.span.start; });
  const std::size_t base = trovati.size();
  for (const Letto& l : lista) aggiungi_numerata(trovati, t, l.span, MARCATURA_CF, l.validato, trovati.size() - base);
}

void trova_codice_fiscale_annunciato(const Richiesta& richiesta, Entities& trovati) {
  Entities annunciati = codici_fiscali_annunciati(richiesta.testo.bytes());
  for (DetectedEntity& e : annunciati) trovati.push_back(std::move(e));
}

}  // namespace karvelon::detection::completo
