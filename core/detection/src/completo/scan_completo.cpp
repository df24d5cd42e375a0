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
#include <optional>
#include <utility>
#include <vector>

#include "completo/cap_completo.hpp"
#include "completo/carta_completa.hpp"
#include "completo/categorie.hpp"
#include "completo/codice_fiscale_completo.hpp"
#include "completo/email_completa.hpp"
#include "completo/iban_completo.hpp"
#include "completo/partita_iva_completa.hpp"
#include "completo/regola.hpp"
#include "completo/telefono_completo.hpp"
#include "karvelon/detection/memoria.hpp"
#include "pipeline.hpp"

namespace karvelon::detection {

namespace completo {
namespace {

void nomi_riconosciuti(const Richiesta& richiesta, Raccolta& trovati) {
  if (richiesta.nomi == nullptr) return;
  shared_types::Entities lista;
  richiesta.nomi->trova(richiesta.testo.bytes(), lista);
  trovati.aggiungi_tutte(std::move(lista));
}

// The categories beyond the codes (addresses, dates of birth, plates,
// identity and health cards, IP addresses): one pass over the text's words
// finds where each may be, then each rule's list joins in that order.
void altre_categorie(const Richiesta& richiesta, Raccolta& trovati) {
  const text::ValidUtf8 testo = richiesta.testo;
  const std::optional<Posti> propri = richiesta.posti == nullptr ? std::optional<Posti>(Posti(testo)) : std::nullopt;
  const Posti& posti = richiesta.posti != nullptr ? *richiesta.posti : *propri;
  // Addresses, the most numerous, enter as spans: only those kept are built.
  const std::vector<text::Match> indirizzi = spazi_indirizzo(testo, posti.indirizzo);
  for (std::size_t i = 0; i < indirizzi.size(); ++i) trovati.aggiungi(indirizzi[i], marcatura_indirizzo(), true, i);
  // So do the others, each with its marking, numbered in its own list.
  const std::pair<std::vector<Riscontro>, const Marcatura*> liste[] = {
      {riscontri_data_nascita(testo, posti.data_nascita), &marcatura_data_nascita()},
      {riscontri_targa(testo, posti.targa), &marcatura_targa()},
      {riscontri_carta_identita(testo, posti.maiuscole), &marcatura_carta_identita()},
      {riscontri_tessera_sanitaria(testo, posti.tessera), &marcatura_tessera_sanitaria()},
      {riscontri_indirizzo_ip(testo, posti.ip), &marcatura_indirizzo_ip()},
  };
  for (const auto& [lista, marca] : liste)
    for (std::size_t i = 0; i < lista.size(); ++i) trovati.aggiungi(lista[i].span, *marca, lista[i].validato, i);
}

// The rules, in pool order. The first seven lines are the default scan's rules in
// their order, with the forms real documents use.
constexpr auto REGOLE = std::to_array<Regola>({
    {"codice fiscale", Ingresso::Concorre, trova_codice_fiscale},
    {"partita IVA", Ingresso::Concorre, trova_partita_iva},
    {"IBAN", Ingresso::Concorre, trova_iban},
    {"e-mail e PEC", Ingresso::Concorre, trova_email_e_pec},
    {"telefono", Ingresso::Concorre, trova_telefono},
    {"CAP", Ingresso::Concorre, trova_cap},
    {"carta di pagamento", Ingresso::Concorre, trova_carta},
    {"indirizzi, date di nascita, targhe, documenti, IP", Ingresso::Concorre, altre_categorie},
    {"nomi di persona", Ingresso::Concorre, nomi_riconosciuti},
    {"codice fiscale annunciato", Ingresso::NeiVuoti, trova_codice_fiscale_annunciato},
    {"identificativo di messaggio PEC", Ingresso::Esclude, trova_identificativi_pec},
});

// Whether [start, end) overlaps one of `ordinati` (disjoint, by start).
template <class T>
bool si_sovrappone(const std::vector<T>& ordinati, std::uint64_t start, std::uint64_t end) {
  auto it = std::lower_bound(ordinati.begin(), ordinati.end(), end,
                             [](const T& k, std::uint64_t fine) { return k.start < fine; });
  return it != ordinati.begin() && std::prev(it)->end > start;
}

}  // namespace
}  // namespace completo

shared_types::Entities scan_completo(std::string_view testo, const Riconoscitore* nomi) {
  const auto valido = text::ValidUtf8::check(testo);
  if (!valido) return {};
  return scan_completo(*valido, nomi);
}

shared_types::Entities scan_completo(text::ValidUtf8 valido, const Riconoscitore* nomi) {
  using namespace completo;
  const std::string_view testo = valido.bytes();
  // One walk over the text for the code readers and the categories (the
  // long runs, the runs of digits, the categories' places).
  ParoleLunghe parole;
  const Posti posti(valido, &parole);
  raccogli_email(valido, parole);
  const Richiesta richiesta{valido, nomi, &parole, &posti};

  // Spans that are not personal data, joined where they overlap.
  std::vector<text::Match> zone;
  {
    Raccolta esclusi;
    for (const completo::Regola& r : REGOLE)
      if (r.ingresso == Ingresso::Esclude) r.trova(richiesta, esclusi);
    for (const Raccolta::Voce& v : esclusi.voci()) zone.push_back({v.start, v.end});
    std::sort(zone.begin(), zone.end(), [](const text::Match& a, const text::Match& b) { return a.start < b.start; });
    std::vector<text::Match> unite;
    for (const text::Match& z : zone) {
      if (!unite.empty() && z.start < unite.back().end) unite.back().end = std::max(unite.back().end, z.end);
      else unite.push_back(z);
    }
    zone = std::move(unite);
  }

  // The pool, and where each stretch of it in nondecreasing start begins
  // (each rule lists its findings in text order, a rule of two categories
  // one list after the other), so that the resolution merges them.
  Raccolta pool;
  for (const completo::Regola& r : REGOLE)
    if (r.ingresso == Ingresso::Concorre) r.trova(richiesta, pool);
  if (pool.size() > UINT32_MAX) return {};  // beyond any text this system scans
  std::vector<Candidato> candidati;
  std::vector<std::uint32_t> posizioni;  // of the candidates in the pool
  std::vector<std::size_t> pezzi;
  candidati.reserve(pool.size());
  for (std::size_t i = 0; i < pool.size(); ++i) {
    const Raccolta::Voce& v = pool.voci()[i];
    if (!zone.empty() && si_sovrappone(zone, v.start, v.end)) continue;
    if (candidati.empty() || v.start < candidati.back().start) pezzi.push_back(candidati.size());
    candidati.push_back({v.start, v.end, v.validated, v.category});
    posizioni.push_back(static_cast<std::uint32_t>(i));
  }
  std::vector<text::Match> tenute;  // the kept spans, by start
  std::vector<std::uint32_t> da_pool;
  if (!candidati.empty()) {
    for (std::uint32_t k : posizioni_tenute(candidati, pezzi)) {
      tenute.push_back({candidati[k].start, candidati[k].end});
      da_pool.push_back(posizioni[k]);
    }
  }

  // The gap-filling rules: each finding that collides with nothing kept
  // (nor with one of the same rule accepted before it).
  struct Aggiunta {
    std::uint64_t start;
    Raccolta* raccolta;
    std::size_t indice;
  };
  std::vector<Raccolta> riempitive;
  riempitive.reserve(REGOLE.size());
  std::vector<Aggiunta> aggiunte;
  for (const completo::Regola& r : REGOLE) {
    if (r.ingresso != Ingresso::NeiVuoti) continue;
    Raccolta& candidate = riempitive.emplace_back();
    r.trova(richiesta, candidate);
    std::map<std::uint64_t, std::uint64_t> accolti;
    for (std::size_t i = 0; i < candidate.size(); ++i) {
      const Raccolta::Voce& v = candidate.voci()[i];
      if (si_sovrappone(tenute, v.start, v.end)) continue;
      auto dopo = accolti.lower_bound(v.end);
      if (dopo != accolti.begin() && std::prev(dopo)->second > v.start) continue;
      accolti.emplace(v.start, v.end);
      aggiunte.push_back({v.start, &candidate, i});
    }
    // Later gap-filling rules see these as kept.
    std::vector<text::Match> unite;
    unite.reserve(tenute.size() + accolti.size());
    auto a = accolti.begin();
    for (const text::Match& m : tenute) {
      for (; a != accolti.end() && a->first < m.start; ++a) unite.push_back({a->first, a->second});
      unite.push_back(m);
    }
    for (; a != accolti.end(); ++a) unite.push_back({a->first, a->second});
    tenute = std::move(unite);
  }
  std::stable_sort(aggiunte.begin(), aggiunte.end(),
                   [](const Aggiunta& a, const Aggiunta& b) { return a.start < b.start; });

  // The final list, each survivor built once, in increasing start.
  shared_types::Entities lista;
  lista.reserve(da_pool.size() + aggiunte.size());
  pagine_grandi_per_blocco(lista.data(), lista.capacity() * sizeof(shared_types::DetectedEntity));
  std::size_t k = 0;
  for (const Aggiunta& a : aggiunte) {
    while (k < da_pool.size() && pool.voci()[da_pool[k]].start < a.start) pool.costruisci(da_pool[k++], testo, lista);
    a.raccolta->costruisci(a.indice, testo, lista);
  }
  while (k < da_pool.size()) pool.costruisci(da_pool[k++], testo, lista);
  return lista;
}

}  // namespace karvelon::detection
