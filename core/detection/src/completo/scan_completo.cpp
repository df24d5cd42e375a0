// The full profile: an ordered table of rules. Every rule runs over the whole
// text; the findings of the rules that compete are pooled in table order
// (which breaks the last tie) and resolved by the detector's priority; the
// rules that fill gaps then add what collides with nothing. Spans that are
// not personal data drop the findings that overlap them. A new rule is
// its own files under completo/ plus one line of the table.
#include "karvelon/detection/profilo_completo.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <vector>

#include "completo/cap_completo.hpp"
#include "completo/carta_completa.hpp"
#include "completo/codice_fiscale_completo.hpp"
#include "completo/email_completa.hpp"
#include "completo/iban_completo.hpp"
#include "completo/partita_iva_completa.hpp"
#include "completo/regola.hpp"
#include "completo/telefono_completo.hpp"
#include "pipeline.hpp"

namespace karvelon::detection {

namespace completo {
namespace {

void nomi_riconosciuti(const Richiesta& richiesta, Entities& trovati) {
  if (richiesta.nomi != nullptr) richiesta.nomi->trova(richiesta.testo.bytes(), trovati);
}

// The rules, in pool order. The first eight are the default scan's rules in
// their order, with the forms real documents use.
constexpr auto REGOLE = std::to_array<Regola>({
    {"codice fiscale", Ingresso::Concorre, trova_codice_fiscale},
    {"partita IVA", Ingresso::Concorre, trova_partita_iva},
    {"IBAN", Ingresso::Concorre, trova_iban},
    {"e-mail e PEC", Ingresso::Concorre, trova_email_e_pec},
    {"telefono", Ingresso::Concorre, trova_telefono},
    {"CAP", Ingresso::Concorre, trova_cap},
    {"carta di pagamento", Ingresso::Concorre, trova_carta},
    {"nomi di persona", Ingresso::Concorre, nomi_riconosciuti},
    {"codice fiscale annunciato", Ingresso::NeiVuoti, trova_codice_fiscale_annunciato},
    {"identificativo di messaggio PEC", Ingresso::Esclude, trova_identificativi_pec},
});

bool si_sovrappone(const Entities& ordinate, const DetectedEntity& e) {
  // `ordinate` is disjoint and sorted by start: only the last one starting
  // before e's end can reach into it.
  auto it = std::lower_bound(ordinate.begin(), ordinate.end(), e.end,
                             [](const DetectedEntity& k, std::uint64_t fine) { return k.start < fine; });
  return it != ordinate.begin() && std::prev(it)->end > e.start;
}

}  // namespace
}  // namespace completo

Entities scan_completo(std::string_view testo, const Riconoscitore* nomi) {
  using namespace completo;
  const auto valido = text::ValidUtf8::check(testo);
  if (!valido) return {};
  const ParoleLunghe parole = raccogli_parole(*valido);
  const Richiesta richiesta{*valido, nomi, &parole};

  // The pool, and where each stretch of it in nondecreasing start begins
  // (each rule lists its findings in text order, a rule of two categories
  // one list after the other), so that the resolution merges them.
  Entities pool;
  pool.reserve(testo.size() / 256 + 16);
  for (const Regola& r : REGOLE)
    if (r.ingresso == Ingresso::Concorre) r.trova(richiesta, pool);
  Entities esclusi;
  for (const Regola& r : REGOLE)
    if (r.ingresso == Ingresso::Esclude) r.trova(richiesta, esclusi);
  if (!esclusi.empty()) {
    std::sort(esclusi.begin(), esclusi.end(),
              [](const DetectedEntity& a, const DetectedEntity& b) { return a.start < b.start; });
    // Disjoint after keeping, of overlapping ones, the union's reach.
    std::vector<text::Match> zone;
    for (const DetectedEntity& e : esclusi) {
      if (!zone.empty() && e.start < zone.back().end) zone.back().end = std::max<std::size_t>(zone.back().end, e.end);
      else zone.push_back({e.start, e.end});
    }
    std::erase_if(pool, [&](const DetectedEntity& e) {
      auto it = std::lower_bound(zone.begin(), zone.end(), e.end,
                                 [](const text::Match& z, std::uint64_t fine) { return z.start < fine; });
      return it != zone.begin() && std::prev(it)->end > e.start;
    });
  }
  if (pool.size() > UINT32_MAX) return {};  // beyond any text this system scans
  std::vector<Candidato> candidati;
  std::vector<std::size_t> pezzi;
  candidati.reserve(pool.size());
  for (std::size_t i = 0; i < pool.size(); ++i) {
    const DetectedEntity& e = pool[i];
    if (i == 0 || e.start < pool[i - 1].start) pezzi.push_back(i);
    candidati.push_back({e.start, e.end, e.validated, e.category});
  }
  Entities lista;
  if (!pool.empty()) {
    const std::vector<std::uint32_t> tenuti = posizioni_tenute(candidati, pezzi);
    lista.reserve(tenuti.size());
    for (std::uint32_t i : tenuti) lista.push_back(std::move(pool[i]));
  }

  for (const Regola& r : REGOLE) {
    if (r.ingresso != Ingresso::NeiVuoti) continue;
    Entities candidati;
    r.trova(richiesta, candidati);
    // The accepted ones, by start (disjoint): a candidate must collide with
    // none of them and none of the list.
    std::map<std::uint64_t, std::uint64_t> accolti;
    Entities aggiunte;
    for (DetectedEntity& e : candidati) {
      if (si_sovrappone(lista, e)) continue;
      auto dopo = accolti.lower_bound(e.end);
      if (dopo != accolti.begin() && std::prev(dopo)->second > e.start) continue;
      accolti.emplace(e.start, e.end);
      aggiunte.push_back(std::move(e));
    }
    std::stable_sort(aggiunte.begin(), aggiunte.end(),
                     [](const DetectedEntity& x, const DetectedEntity& y) { return x.start < y.start; });
    Entities unite;
    unite.reserve(lista.size() + aggiunte.size());
    std::merge(std::make_move_iterator(lista.begin()), std::make_move_iterator(lista.end()),
               std::make_move_iterator(aggiunte.begin()), std::make_move_iterator(aggiunte.end()),
               std::back_inserter(unite), [](const DetectedEntity& x, const DetectedEntity& y) { return x.start < y.start; });
    lista = std::move(unite);
  }
  return lista;
}

}  // namespace karvelon::detection
