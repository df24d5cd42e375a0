#include "completo/iban_completo.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "completo/parole.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/entita.hpp"
#include "rules/iban.hpp"

namespace karvelon::detection::completo {

namespace {

// The check with the misread letters of positions 2, 3 and 5 to 26 read as
// digits (accounts may hold letters, so this is tried last).
bool valido_con_conto_letto_male(std::array<char, 27> c) {
  bool cambiato = false;
  for (std::size_t i = 2; i < 27; ++i) {
    if (i == 4 || cifra(c[i])) continue;
    if (const auto d = cifra_da_confusione(static_cast<unsigned char>(c[i]))) {
      c[i] = *d;
      cambiato = true;
    }
  }
  return cambiato && validate_iban_checksum(std::string_view(c.data(), c.size()));
}

}  // namespace

std::optional<IbanLetto> leggi_iban(std::string_view t, std::size_t inizio) {
  std::array<char, 27> c;
  std::size_t n = 0;
  std::size_t j = inizio;
  int a_capo = 0;
  while (n < 27) {
    if (j < t.size() && alfanumerico(t[j])) {
      c[n++] = maiuscola(t[j++]);
      continue;
    }
    // A run of separators, then a letter or digit.
    j = oltre_i_separatori(t, j, a_capo);
    if (j == 0) return std::nullopt;
  }
  if (j < t.size() && di_parola(t, j)) return std::nullopt;
  if (c[0] != 'I' || c[1] != 'T' || !lettera(c[4])) return std::nullopt;
  const std::string_view compatto(c.data(), c.size());
  const bool validato = validate_iban_checksum(compatto) || iban_valido_anche_se_letto_male(compatto) ||
                        valido_con_conto_letto_male(c);
  return IbanLetto{{inizio, j}, validato};
}

void trova_iban(const Richiesta& richiesta, Raccolta& trovati) {
  const std::string_view t = richiesta.testo.bytes();
  // The default rule's findings, validated or not, as it reports them.
  const std::vector<ParolaGiudicata>& regola = richiesta.parole->iban;
  std::vector<IbanLetto> lista;
  for (const ParolaGiudicata& p : regola) lista.push_back({p.span, p.validato});
  // The other forms, only when they pass the check: "IT" with a digit among
  // the three bytes after it (the run of digits that holds it starts there).
  std::size_t ultimo = 0;  // no start before this one is tried again
  for (const RunCifre& run : richiesta.parole->inizi_cifre) {
    auto i_di = [](char c) { return c == 'I' || c == 'i'; };
    if (!i_di(run.prima_di(2)) && !i_di(run.prima_di(3)) && !i_di(run.prima_di(4))) continue;
    const std::size_t p = run.p;
    for (std::size_t indietro = std::min<std::size_t>(4, p); indietro >= 2; --indietro) {
      const std::size_t i = p - indietro;
      if (i < ultimo || (t[i] != 'I' && t[i] != 'i') || (t[i + 1] != 'T' && t[i + 1] != 't')) continue;
      if (i > 0 && di_parola(t, i - 1)) continue;
      const auto letto = leggi_iban(t, i);
      if (!letto || !letto->validato) continue;
      const auto it = std::lower_bound(regola.begin(), regola.end(), i,
                                       [](const ParolaGiudicata& d, std::size_t s) { return d.span.start < s; });
      if (it == regola.end() || it->span.start != i) lista.push_back(*letto);
      ultimo = letto->span.end;
      break;
    }
  }
  std::stable_sort(lista.begin(), lista.end(),
                   [](const IbanLetto& a, const IbanLetto& b) { return a.span.start < b.span.start; });
  const std::size_t base = trovati.size();
  for (const IbanLetto& l : lista)
    trovati.aggiungi(l.span, MARCATURA_IBAN, l.validato, trovati.size() - base);
}

}  // namespace karvelon::detection::completo
