// Overlap resolution: findings are taken in priority order (validated,
// longer, further left, printed name, pool order) and kept when they share
// no byte with a finding kept before.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <map>
#include <numeric>
#include <vector>

#include "karvelon/detection/scan.hpp"
#include "pipeline.hpp"

namespace karvelon::detection {

namespace {

// Position of each category's printed name in byte order; values outside
// the enumeration have the empty name, which sorts first.
std::size_t rango_del_nome(shared_types::EntityCategory categoria) {
  static const std::array<std::uint8_t, 256> ranghi = [] {
    std::array<std::uint8_t, shared_types::NUMERO_CATEGORIE> ordine;
    std::iota(ordine.begin(), ordine.end(), std::uint8_t{0});
    std::sort(ordine.begin(), ordine.end(), [](std::uint8_t a, std::uint8_t b) {
      return shared_types::nome_stampato(static_cast<shared_types::EntityCategory>(a)) < shared_types::nome_stampato(static_cast<shared_types::EntityCategory>(b));
    });
    std::array<std::uint8_t, 256> r{};  // 0: the empty name
    for (std::size_t i = 0; i < ordine.size(); ++i) r[ordine[i]] = static_cast<std::uint8_t>(i + 1);
    return r;
  }();
  return ranghi[static_cast<std::uint8_t>(categoria)];
}

bool si_sovrappongono(const Candidato& a, const Candidato& b) { return a.start < b.end && b.start < a.end; }

using Pool = std::vector<Candidato>;

// Priority order: validated first, then longer, then further left, then the
// printed name; equal keys keep pool order.
struct PrimaPerPriorita {
  const Pool& pool;
  bool operator()(std::uint32_t x, std::uint32_t y) const {
    const Candidato& a = pool[x];
    const Candidato& b = pool[y];
    if (a.validated != b.validated) return a.validated;
    const std::uint64_t la = a.end - a.start, lb = b.end - b.start;
    if (la != lb) return la > lb;
    if (a.start != b.start) return a.start < b.start;
    const auto ra = rango_del_nome(a.category), rb = rango_del_nome(b.category);
    if (ra != rb) return ra < rb;
    return x < y;
  }
};

// The kept spans, for the question "does [s, e) share a byte with one of
// them": for each start, the largest end kept there. Kept spans share no
// byte, so only the latest start before e can reach past s.
class SpanTenuti {
 public:
  bool tocca(std::uint64_t s, std::uint64_t e) const {
    auto it = fine_per_inizio_.lower_bound(e);
    if (it == fine_per_inizio_.begin()) return false;
    --it;
    return it->second > s;
  }
  void aggiungi(std::uint64_t s, std::uint64_t e) {
    auto [it, nuovo] = fine_per_inizio_.try_emplace(s, e);
    if (!nuovo) it->second = std::max(it->second, e);
  }

 private:
  std::map<std::uint64_t, std::uint64_t> fine_per_inizio_;
};

// The selection with the candidates in the order given: each is kept when it
// overlaps none kept before. Puts the kept positions in `tenuti`, in the
// order kept.
void seleziona(const Pool& pool, const std::vector<std::uint32_t>& ordine, std::vector<std::uint32_t>& tenuti) {
  tenuti.clear();
  // Spans written backwards (end before start) come from no rule; for them
  // the comparison with every kept entity is run as it is.
  const bool spans_in_ordine = std::all_of(ordine.begin(), ordine.end(), [&](std::uint32_t i) {
    return pool[i].start <= pool[i].end;
  });
  if (spans_in_ordine && ordine.size() > 16) {
    SpanTenuti span;
    for (std::uint32_t i : ordine) {
      if (span.tocca(pool[i].start, pool[i].end)) continue;
      span.aggiungi(pool[i].start, pool[i].end);
      tenuti.push_back(i);
    }
  } else {
    for (std::uint32_t i : ordine) {
      const bool libero = std::none_of(tenuti.begin(), tenuti.end(), [&](std::uint32_t k) {
        return si_sovrappongono(pool[k], pool[i]);
      });
      if (libero) tenuti.push_back(i);
    }
  }
}

// Stably by start. A few positions (the usual group) are sorted in place:
// std::stable_sort takes a buffer from the heap however short the list.
void per_inizio(const Pool& pool, std::vector<std::uint32_t>& posizioni) {
  if (posizioni.size() <= 16) {
    for (std::size_t i = 1; i < posizioni.size(); ++i) {
      const std::uint32_t x = posizioni[i];
      std::size_t j = i;
      for (; j > 0 && pool[posizioni[j - 1]].start > pool[x].start; --j) posizioni[j] = posizioni[j - 1];
      posizioni[j] = x;
    }
    return;
  }
  std::stable_sort(posizioni.begin(), posizioni.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return pool[a].start < pool[b].start; });
}

// All positions of the pool by start, stably: pieces already in order are
// merged, pairwise, so that ties keep pool order.
std::vector<std::uint32_t> tutte_per_inizio(const Pool& pool, const std::vector<std::size_t>& pezzi) {
  const std::size_t n = pool.size();
  std::vector<std::uint32_t> posizioni(n);
  std::iota(posizioni.begin(), posizioni.end(), 0u);
  auto prima = [&](std::uint32_t a, std::uint32_t b) { return pool[a].start < pool[b].start; };
  // The pieces' bounds, empty pieces left out (merging them is a copy).
  std::vector<std::size_t> confini;
  confini.reserve(pezzi.size() + 1);
  for (const std::size_t c : pezzi)
    if (confini.empty() || c != confini.back()) confini.push_back(c);
  if (confini.empty() || n != confini.back()) confini.push_back(n);
  for (std::size_t k = 0; k + 1 < confini.size(); ++k)
    for (std::size_t i = confini[k] + 1; i < confini[k + 1]; ++i)
      if (pool[i].start < pool[i - 1].start) {
        std::stable_sort(posizioni.begin(), posizioni.end(), prima);
        return posizioni;
      }
  if (confini.size() <= 2) return posizioni;
  std::vector<std::uint32_t> appoggio(n);
  std::vector<std::size_t> nuovi;
  nuovi.reserve(confini.size());
  while (confini.size() > 2) {
    nuovi.assign(1, 0);
    for (std::size_t k = 0; k + 1 < confini.size(); k += 2) {
      if (k + 2 < confini.size()) {
        std::merge(posizioni.begin() + static_cast<std::ptrdiff_t>(confini[k]),
                   posizioni.begin() + static_cast<std::ptrdiff_t>(confini[k + 1]),
                   posizioni.begin() + static_cast<std::ptrdiff_t>(confini[k + 1]),
                   posizioni.begin() + static_cast<std::ptrdiff_t>(confini[k + 2]),
                   appoggio.begin() + static_cast<std::ptrdiff_t>(confini[k]), prima);
        nuovi.push_back(confini[k + 2]);
      } else {
        std::copy(posizioni.begin() + static_cast<std::ptrdiff_t>(confini[k]),
                  posizioni.begin() + static_cast<std::ptrdiff_t>(confini[k + 1]),
                  appoggio.begin() + static_cast<std::ptrdiff_t>(confini[k]));
        nuovi.push_back(confini[k + 1]);
      }
    }
    posizioni.swap(appoggio);
    confini.swap(nuovi);
  }
  return posizioni;
}

}  // namespace

std::vector<std::uint32_t> posizioni_tenute(const Pool& pool, const std::vector<std::size_t>& pezzi) {
  const std::size_t n = pool.size();
  const bool tutti_non_vuoti =
      std::all_of(pool.begin(), pool.end(), [](const Candidato& c) { return c.start < c.end; });
  if (!tutti_non_vuoti) {
    // Empty or backward spans (no rule makes them): the whole pool at once.
    std::vector<std::uint32_t> ordine(n);
    std::iota(ordine.begin(), ordine.end(), 0u);
    std::sort(ordine.begin(), ordine.end(), PrimaPerPriorita{pool});
    std::vector<std::uint32_t> tenuti;
    seleziona(pool, ordine, tenuti);
    per_inizio(pool, tenuti);
    return tenuti;
  }

  // Only findings that overlap can take each other out, so the pool falls
  // into groups, in order of start, where each finding reaches into the span
  // covered so far; the priority order and the selection are run within
  // each group. A group of one is kept as it is. Kept spans are disjoint and
  // not empty, so groups come out in increasing start and need no final sort.
  const std::vector<std::uint32_t> ordine = tutte_per_inizio(pool, pezzi);
  std::vector<std::uint32_t> tenuti;
  tenuti.reserve(n);
  std::vector<std::uint32_t> gruppo, scelti;  // one group at a time, their room reused
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i + 1;
    std::uint64_t fine = pool[ordine[i]].end;
    while (j < n && pool[ordine[j]].start < fine) {
      fine = std::max(fine, pool[ordine[j]].end);
      ++j;
    }
    if (j == i + 1) {
      tenuti.push_back(ordine[i]);
    } else {
      gruppo.assign(ordine.begin() + static_cast<std::ptrdiff_t>(i), ordine.begin() + static_cast<std::ptrdiff_t>(j));
      std::sort(gruppo.begin(), gruppo.end(), PrimaPerPriorita{pool});
      seleziona(pool, gruppo, scelti);
      per_inizio(pool, scelti);
      tenuti.insert(tenuti.end(), scelti.begin(), scelti.end());
    }
    i = j;
  }
  return tenuti;
}

shared_types::Entities risolvi_sovrapposizioni(shared_types::Entities pool) {
  if (pool.size() > UINT32_MAX) return {};  // beyond any text this system scans
  std::vector<Candidato> candidati;
  candidati.reserve(pool.size());
  for (const shared_types::DetectedEntity& e : pool) candidati.push_back({e.start, e.end, e.validated, e.category});
  const auto tenuti = posizioni_tenute(candidati, {0});
  shared_types::Entities risultato;
  risultato.reserve(tenuti.size());
  for (std::uint32_t i : tenuti) risultato.push_back(std::move(pool[i]));
  return risultato;
}

}  // namespace karvelon::detection
