// The deterministic scan: every rule over the whole text, pooled in rule
// order, overlaps resolved.
#include <algorithm>
#include <array>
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

Deterministiche::Deterministiche(text::ValidUtf8 testo) : testo_(testo.bytes()) {
  {
    // The codice fiscale, partita IVA, IBAN and card rules can only match
    // whole runs of word characters: one walk over the runs serves all four,
    // each keeping its own list. (Their shortest matches are the 11
    // characters of a partita IVA.)
    std::vector<Trovata> cf, pi, iban, carta;
    text::for_each_word_run(testo, 11, [&](const text::WordRun& parola) {
      const text::Match span{parola.start, parola.end};
      if (const auto v = cf_su_parola(testo_, parola)) cf.push_back({span, *v});
      if (const auto v = pi_su_parola(testo_, parola)) pi.push_back({span, *v});
      if (const auto v = iban_su_parola(testo_, parola)) iban.push_back({span, *v});
      if (const auto v = carta_su_parola(testo_, parola)) carta.push_back({span, *v});
    });
    // The other four rules' findings are kept as spans too; e-mail and PEC
    // come from one pass of the address matcher.
    std::vector<text::Match> email, pec;
    indirizzi_tenuti(testo, email, pec);
    std::vector<text::Match> telefono = telefoni_tenuti(testo);
    std::vector<text::Match> cap = cap_tenuti(testo);

    // The pool: the lists one after the other, in rule order, each let go
    // once copied.
    pool_.reserve(cf.size() + pi.size() + iban.size() + email.size() + pec.size() + telefono.size() + cap.size() +
                  carta.size());
    auto metti_trovate = [&](std::vector<Trovata>& lista, EntityCategory categoria) {
      pezzi_.push_back(pool_.size());
      for (const Trovata& t : lista) pool_.push_back({t.span.start, t.span.end, t.validated, categoria});
      std::vector<Trovata>().swap(lista);
    };
    auto metti_spans = [&](std::vector<text::Match>& lista, bool validated, EntityCategory categoria) {
      pezzi_.push_back(pool_.size());
      for (const text::Match& m : lista) pool_.push_back({m.start, m.end, validated, categoria});
      std::vector<text::Match>().swap(lista);
    };
    metti_trovate(cf, EntityCategory::CodiceFiscale);
    metti_trovate(pi, EntityCategory::PartitaIva);
    metti_trovate(iban, EntityCategory::Iban);
    metti_spans(email, true, EntityCategory::Email);
    metti_spans(pec, true, EntityCategory::Pec);
    metti_spans(telefono, false, EntityCategory::Telefono);
    metti_spans(cap, false, EntityCategory::Cap);
    metti_trovate(carta, EntityCategory::CartaCredito);
  }
  if (pool_.size() > UINT32_MAX) return;  // beyond any text this system scans

  tenute_ = posizioni_tenute(pool_, pezzi_);
  spans_.reserve(tenute_.size());
  for (std::uint32_t i : tenute_) spans_.push_back({pool_[i].start, pool_[i].end});
}

namespace {

constexpr std::array<Regola, 8> REGOLE_IN_ORDINE = {Regola::CodiceFiscale, Regola::PartitaIva, Regola::Iban,
                                                    Regola::Email,         Regola::Pec,        Regola::Telefono,
                                                    Regola::Cap,           Regola::CartaCredito};

}  // namespace

Reperto Deterministiche::reperto(std::size_t i) const {
  const std::uint32_t p = tenute_[i];
  const std::size_t k =
      static_cast<std::size_t>(std::upper_bound(pezzi_.begin(), pezzi_.end(), p) - pezzi_.begin()) - 1;
  const Candidato& c = pool_[p];
  // The finding's number is its place in its rule's list.
  return Reperto{c.start, c.end, static_cast<std::uint32_t>(p - pezzi_[k]), REGOLE_IN_ORDINE[k], c.validated};
}

void Deterministiche::consegna(std::size_t i, Entities& lista) {
  aggiungi_reperto(lista, testo_, reperto(i));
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
