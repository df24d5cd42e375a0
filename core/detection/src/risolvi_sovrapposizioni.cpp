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

namespace karvelon::detection {

namespace {

// Position of each category's printed name in byte order; values outside
// the enumeration have the empty name, which sorts first.
std::size_t rango_del_nome(EntityCategory categoria) {
  static const std::array<std::uint8_t, 256> ranghi = [] {
    std::array<std::uint8_t, NUMERO_CATEGORIE> ordine;
    std::iota(ordine.begin(), ordine.end(), std::uint8_t{0});
    std::sort(ordine.begin(), ordine.end(), [](std::uint8_t a, std::uint8_t b) {
      return nome_stampato(static_cast<EntityCategory>(a)) < nome_stampato(static_cast<EntityCategory>(b));
    });
    std::array<std::uint8_t, 256> r{};  // 0: the empty name
    for (std::size_t i = 0; i < ordine.size(); ++i) r[ordine[i]] = static_cast<std::uint8_t>(i + 1);
    return r;
  }();
  return ranghi[static_cast<std::uint8_t>(categoria)];
}

bool si_sovrappongono(const DetectedEntity& a, const DetectedEntity& b) {
  return a.start < b.end && b.start < a.end;
}

// Indexes of the pool in priority order; equal keys keep pool order.
std::vector<std::uint32_t> ordine_di_priorita(const Entities& pool) {
  struct Chiave {
    std::uint64_t lunghezza, start;
    std::uint8_t validated, rango;
  };
  std::vector<Chiave> chiavi(pool.size());
  for (std::size_t i = 0; i < pool.size(); ++i)
    chiavi[i] = {pool[i].end - pool[i].start, pool[i].start, pool[i].validated,
                 static_cast<std::uint8_t>(rango_del_nome(pool[i].category))};
  std::vector<std::uint32_t> ordine(pool.size());
  std::iota(ordine.begin(), ordine.end(), 0u);
  std::sort(ordine.begin(), ordine.end(), [&](std::uint32_t x, std::uint32_t y) {
    const Chiave& a = chiavi[x];
    const Chiave& b = chiavi[y];
    if (a.validated != b.validated) return a.validated > b.validated;
    if (a.lunghezza != b.lunghezza) return a.lunghezza > b.lunghezza;
    if (a.start != b.start) return a.start < b.start;
    if (a.rango != b.rango) return a.rango < b.rango;
    return x < y;
  });
  return ordine;
}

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

}  // namespace

Entities risolvi_sovrapposizioni(Entities pool) {
  if (pool.size() > UINT32_MAX) return {};  // beyond any text this system scans
  const auto ordine = ordine_di_priorita(pool);

  // Spans written backwards (end before start) come from no rule; for them
  // the comparison with every kept entity is run as it is.
  const bool spans_in_ordine = std::all_of(pool.begin(), pool.end(),
                                           [](const DetectedEntity& e) { return e.start <= e.end; });
  std::vector<std::uint32_t> tenuti;
  if (spans_in_ordine) {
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

  std::stable_sort(tenuti.begin(), tenuti.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return pool[a].start < pool[b].start; });
  Entities risultato;
  risultato.reserve(tenuti.size());
  for (std::uint32_t i : tenuti) risultato.push_back(std::move(pool[i]));
  return risultato;
}

}  // namespace karvelon::detection
