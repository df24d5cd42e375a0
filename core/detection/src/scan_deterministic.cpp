// The deterministic scan: every rule over the whole text, pooled in rule
// order, overlaps resolved.
#include <algorithm>
#include <cstdint>
#include <iterator>

#include "karvelon/detection/scan.hpp"
#include "karvelon/text/word_runs.hpp"
#include "pipeline.hpp"
#include "rules/cap.hpp"
#include "rules/carta_credito.hpp"
#include "rules/codice_fiscale.hpp"
#include "rules/email.hpp"
#include "rules/iban.hpp"
#include "rules/partita_iva.hpp"
#include "rules/telefono.hpp"

namespace karvelon::detection {

Entities scan_deterministic(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? scan_deterministic(*valido) : Entities{};
}

Deterministiche trova_deterministiche(text::ValidUtf8 testo) {
  Deterministiche d;
  auto& [cf, pi, iban, email, pec, telefono, cap, carta] = d.liste;
  // The codice fiscale, partita IVA, IBAN and card rules can only match whole
  // runs of word characters: one walk over the runs serves all four, each
  // keeping its own list. (Their shortest matches are the 11 characters of a
  // partita IVA.)
  for (const text::WordRun& parola : text::word_runs(testo, 11)) {
    cf_su_parola(testo.bytes(), parola, cf);
    pi_su_parola(testo.bytes(), parola, pi);
    iban_su_parola(testo.bytes(), parola, iban);
    carta_su_parola(testo.bytes(), parola, carta);
  }
  email = find_email(testo);
  pec = find_pec(testo);
  telefono = find_telefono_italiano(testo);
  cap = find_cap(testo);

  // The pool: the lists one after the other, in rule order.
  std::vector<const DetectedEntity*> pool;
  std::vector<std::size_t> pezzi;
  for (const Entities& lista : d.liste) {
    pezzi.push_back(pool.size());
    for (const DetectedEntity& e : lista) pool.push_back(&e);
  }
  if (pool.size() > UINT32_MAX) return d;  // beyond any text this system scans
  const auto tenute = posizioni_tenute(pool, pezzi);
  d.tenute.reserve(tenute.size());
  for (std::uint32_t i : tenute) {
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(pezzi.begin(), pezzi.end(), i) - pezzi.begin()) - 1;
    d.tenute.push_back(&d.liste[k][i - pezzi[k]]);
  }
  return d;
}

Entities scan_deterministic(text::ValidUtf8 testo) {
  Deterministiche d = trova_deterministiche(testo);
  Entities risultato;
  risultato.reserve(d.tenute.size());
  for (DetectedEntity* e : d.tenute) risultato.push_back(std::move(*e));
  return risultato;
}

}  // namespace karvelon::detection
