// The scanned-document scan: the deterministic findings, plus the codici
// fiscali that a label announces where they collide with none of them.
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "bit_sparsi.hpp"
#include "karvelon/detection/reperto.hpp"
#include "karvelon/detection/scan.hpp"
#include "passata.hpp"
#include "pipeline.hpp"
#include "regole_predefinite.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection {

std::vector<Reperto> reperti_da_scansione(text::ValidUtf8 valido) {
  // Memory per finding is kept low: the deterministic findings become
  // records first and the rules' lists are let go, and the announced codes
  // are then merged into the records themselves.
  // The rules that look for bytes, and the label search, share one pass over
  // the text.
  Passata passo = passata(valido, lunghezze_parole());
  std::vector<Reperto> risultato;
  {
    const Deterministiche base(valido, &passo);
    risultato.reserve(base.quante());
    for (std::size_t t = 0; t < base.quante(); ++t) risultato.push_back(base.reperto(t));
  }
  const std::vector<text::Match> annunciati = std::move(passo.annunciati);
  passo = Passata();  // the candidates' lists are let go
  if (annunciati.empty()) return risultato;

  // An announced code stays when it reaches into no deterministic finding
  // and into no announced code kept before it. The deterministic findings
  // are disjoint and sorted by start, so only the last one starting before
  // the code's end can reach into it.
  const std::size_t deterministici = risultato.size();
  auto tocca_base = [&](const text::Match& a) {
    const auto fine = risultato.begin() + static_cast<std::ptrdiff_t>(deterministici);
    auto it = std::lower_bound(risultato.begin(), fine, a.end,
                               [](const Reperto& e, std::uint64_t f) { return e.start < f; });
    return it != risultato.begin() && std::prev(it)->end > a.start;
  };
  // The bytes covered by the announced codes kept so far (a code is at most
  // 28 bytes, so testing its bytes is a handful of lookups).
  BitSparsi coperti = BitSparsi::per(annunciati.size(), valido.size());
  for (std::size_t i = 0; i < annunciati.size(); ++i) {
    const text::Match& a = annunciati[i];
    if (tocca_base(a) || coperti.qualcuno(a.start, a.end)) continue;
    coperti.set_tutti(a.start, a.end);
    risultato.push_back({a.start, a.end, static_cast<std::uint32_t>(i), Regola::CodiceFiscaleEtichetta, true});
  }
  // Both parts are disjoint spans: sorting the kept codes by start and
  // merging gives the stable sort by start. The kept codes come label by
  // label, each label's left to right, so they are at most one increasing
  // run per label: merging the runs two by two sorts them in a few passes.
  const auto mezzo = risultato.begin() + static_cast<std::ptrdiff_t>(deterministici);
  auto per_inizio = [](const Reperto& x, const Reperto& y) { return x.start < y.start; };
  std::vector<std::ptrdiff_t> inizi_tratti = {mezzo - risultato.begin()};
  for (auto it = mezzo + 1; it < risultato.end(); ++it)
    if (it->start < (it - 1)->start) inizi_tratti.push_back(it - risultato.begin());
  inizi_tratti.push_back(std::ssize(risultato));
  while (inizi_tratti.size() > 2) {
    std::vector<std::ptrdiff_t> uniti;
    std::size_t k = 0;
    for (; k + 2 < inizi_tratti.size(); k += 2) {
      std::inplace_merge(risultato.begin() + inizi_tratti[k], risultato.begin() + inizi_tratti[k + 1],
                         risultato.begin() + inizi_tratti[k + 2], per_inizio);
      uniti.push_back(inizi_tratti[k]);
    }
    for (; k < inizi_tratti.size(); ++k) uniti.push_back(inizi_tratti[k]);
    inizi_tratti = std::move(uniti);
  }
  std::inplace_merge(risultato.begin(), mezzo, risultato.end(), per_inizio);
  return risultato;
}

shared_types::Entities scan_da_scansione(std::string_view testo) {
  // Callers pass UTF-8; text that is not has nothing found in it.
  const auto valido = text::ValidUtf8::check(testo);
  if (!valido) return {};
  const std::vector<Reperto> reperti = reperti_da_scansione(*valido);
  shared_types::Entities risultato;
  risultato.reserve(reperti.size());
  // The findings' bytes were read long before (the text is larger than the
  // caches): each is asked for a few findings ahead of its copy.
  constexpr std::size_t AVANTI = 8;
  for (std::size_t i = 0; i < reperti.size(); ++i) {
    if (i + AVANTI < reperti.size()) __builtin_prefetch(testo.data() + reperti[i + AVANTI].start);
    aggiungi_reperto(risultato, testo, reperti[i]);
  }
  return risultato;
}

std::string_view prefisso_id(Regola regola) { return marcatura(regola).prefisso; }
std::string_view tag_segnaposto(Regola regola) { return marcatura(regola).tag; }
shared_types::EntityCategory categoria(Regola regola) { return marcatura(regola).categoria; }

shared_types::DetectedEntity come_entita(const Reperto& reperto, std::string_view testo) {
  shared_types::Entities uno;
  aggiungi_reperto(uno, testo, reperto);
  return std::move(uno.front());
}

}  // namespace karvelon::detection
