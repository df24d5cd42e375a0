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
#include "rules/entita.hpp"
#include "rules/iban.hpp"
#include "rules/partita_iva.hpp"
#include "rules/telefono.hpp"

namespace karvelon::detection {

namespace {

void metti(std::vector<Candidato>& pool, const std::vector<Trovata>& lista, EntityCategory categoria) {
  for (const Trovata& t : lista) pool.push_back({t.span.start, t.span.end, t.validated, categoria});
}

void metti(std::vector<Candidato>& pool, const std::vector<text::Match>& lista, bool validated,
           EntityCategory categoria) {
  for (const text::Match& m : lista) pool.push_back({m.start, m.end, validated, categoria});
}

}  // namespace

Deterministiche::Deterministiche(text::ValidUtf8 testo) : testo_(testo.bytes()) {
  // The codice fiscale, partita IVA, IBAN and card rules can only match whole
  // runs of word characters: one walk over the runs serves all four, each
  // keeping its own list. (Their shortest matches are the 11 characters of a
  // partita IVA.)
  text::for_each_word_run(testo, 11, [&](const text::WordRun& parola) {
    const text::Match span{parola.start, parola.end};
    if (const auto v = cf_su_parola(testo_, parola)) cf_.push_back({span, *v});
    if (const auto v = pi_su_parola(testo_, parola)) pi_.push_back({span, *v});
    if (const auto v = iban_su_parola(testo_, parola)) iban_.push_back({span, *v});
    if (const auto v = carta_su_parola(testo_, parola)) carta_.push_back({span, *v});
  });
  // The other four rules' findings are kept as spans too; e-mail and PEC
  // come from one pass of the address matcher.
  indirizzi_tenuti(testo, email_, pec_);
  telefono_ = telefoni_tenuti(testo);
  cap_ = cap_tenuti(testo);

  // The pool: the lists one after the other, in rule order.
  std::vector<Candidato> pool;
  pool.reserve(cf_.size() + pi_.size() + iban_.size() + email_.size() + pec_.size() + telefono_.size() +
               cap_.size() + carta_.size());
  pezzi_.push_back(pool.size());
  metti(pool, cf_, EntityCategory::CodiceFiscale);
  pezzi_.push_back(pool.size());
  metti(pool, pi_, EntityCategory::PartitaIva);
  pezzi_.push_back(pool.size());
  metti(pool, iban_, EntityCategory::Iban);
  pezzi_.push_back(pool.size());
  metti(pool, email_, true, EntityCategory::Email);
  pezzi_.push_back(pool.size());
  metti(pool, pec_, true, EntityCategory::Pec);
  pezzi_.push_back(pool.size());
  metti(pool, telefono_, false, EntityCategory::Telefono);
  pezzi_.push_back(pool.size());
  metti(pool, cap_, false, EntityCategory::Cap);
  pezzi_.push_back(pool.size());
  metti(pool, carta_, EntityCategory::CartaCredito);
  if (pool.size() > UINT32_MAX) return;  // beyond any text this system scans

  tenute_ = posizioni_tenute(pool, pezzi_);
  spans_.reserve(tenute_.size());
  for (std::uint32_t i : tenute_) spans_.push_back({pool[i].start, pool[i].end});
}

void Deterministiche::consegna(std::size_t i, Entities& lista) {
  const std::uint32_t p = tenute_[i];
  const std::size_t k =
      static_cast<std::size_t>(std::upper_bound(pezzi_.begin(), pezzi_.end(), p) - pezzi_.begin()) - 1;
  const std::size_t n = p - pezzi_[k];  // the finding's number in its rule's list
  auto costruisci = [&](const std::vector<Trovata>& trovate, const Marcatura& marca) {
    aggiungi_numerata(lista, testo_, trovate[n].span, marca, trovate[n].validated, n);
  };
  switch (k) {
    case 0: costruisci(cf_, MARCATURA_CF); break;
    case 1: costruisci(pi_, MARCATURA_PI); break;
    case 2: costruisci(iban_, MARCATURA_IBAN); break;
    case 3: aggiungi_numerata(lista, testo_, email_[n], MARCATURA_EMAIL, true, n); break;
    case 4: aggiungi_numerata(lista, testo_, pec_[n], MARCATURA_PEC, true, n); break;
    case 5: aggiungi_numerata(lista, testo_, telefono_[n], MARCATURA_TEL, false, n); break;
    case 6: aggiungi_numerata(lista, testo_, cap_[n], MARCATURA_CAP, false, n); break;
    default: costruisci(carta_, MARCATURA_CC); break;
  }
}

Reperto Deterministiche::reperto(std::size_t i) const {
  const std::uint32_t p = tenute_[i];
  const std::size_t k =
      static_cast<std::size_t>(std::upper_bound(pezzi_.begin(), pezzi_.end(), p) - pezzi_.begin()) - 1;
  const auto n = static_cast<std::uint32_t>(p - pezzi_[k]);
  auto da_trovata = [&](const std::vector<Trovata>& trovate, Regola regola) {
    return Reperto{trovate[n].span.start, trovate[n].span.end, n, regola, trovate[n].validated};
  };
  auto da_span = [&](const std::vector<text::Match>& lista, Regola regola, bool validated) {
    return Reperto{lista[n].start, lista[n].end, n, regola, validated};
  };
  switch (k) {
    case 0: return da_trovata(cf_, Regola::CodiceFiscale);
    case 1: return da_trovata(pi_, Regola::PartitaIva);
    case 2: return da_trovata(iban_, Regola::Iban);
    case 3: return da_span(email_, Regola::Email, true);
    case 4: return da_span(pec_, Regola::Pec, true);
    case 5: return da_span(telefono_, Regola::Telefono, false);
    case 6: return da_span(cap_, Regola::Cap, false);
    default: return da_trovata(carta_, Regola::CartaCredito);
  }
}

Entities scan_deterministic(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? scan_deterministic(*valido) : Entities{};
}

Entities scan_deterministic(text::ValidUtf8 testo) {
  Deterministiche d(testo);
  Entities risultato;
  risultato.reserve(d.spans().size());
  for (std::size_t i = 0; i < d.spans().size(); ++i) d.consegna(i, risultato);
  return risultato;
}

}  // namespace karvelon::detection
