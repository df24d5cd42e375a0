// One rule of the full profile: what it is handed and how its findings enter
// the final list. The profile's table (scan_completo.cpp) lists the rules in
// pool order; a new rule is its own files plus one line of that table.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "completo/ancore.hpp"
#include "rules/entita.hpp"
#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::detection::completo {

// What every rule is handed: the text, already checked to be UTF-8, the
// recogniser of person names (may be null), the runs of word characters
// gathered once for the rules that judge whole runs, and the places of the
// other categories found in the same walk.
struct Posti;

struct Richiesta {
  text::ValidUtf8 testo;
  const Riconoscitore* nomi = nullptr;
  const ParoleLunghe* parole = nullptr;
  const Posti* posti = nullptr;  // the categories' places; null: found when needed
};

// How a rule's findings enter the list.
enum class Ingresso {
  // Pooled with every other such rule, in table order; overlaps resolved by
  // the detector's priority (validated, longer, further left, printed name,
  // pool order).
  Concorre,
  // Added after the resolution, each only where it collides with nothing
  // already in the list (earlier ones of the same rule included).
  NeiVuoti,
  // Spans that are not personal data (a PEC message identifier): every
  // finding of the other rules that overlaps one is dropped before the
  // resolution.
  Esclude,
};

// Where rules put their findings. A finding of this profile's own rules is
// kept as its span, its marking and its number, and built only if it
// survives the resolution; a finding already built (a recogniser's) is kept
// as it is.
class Raccolta {
 public:
  struct Voce {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool validated = false;
    shared_types::EntityCategory category = shared_types::EntityCategory::Nome;
    const Marcatura* marca = nullptr;  // null: costruite_[numero]
    std::size_t numero = 0;
  };

  // A finding of bytes `span` with 0-based number `numero` in its rule's own
  // list. `marca` must outlive the raccolta (the rules' markings are
  // constants).
  void aggiungi(text::Match span, const Marcatura& marca, bool validated, std::size_t numero) {
    voci_.push_back({span.start, span.end, validated, marca.categoria, &marca, numero});
  }
  void aggiungi(shared_types::DetectedEntity e) {
    voci_.push_back({e.start, e.end, e.validated, e.category, nullptr, costruite_.size()});
    costruite_.push_back(std::move(e));
  }

  // Every finding of `lista`, in its order, as aggiungi would add them one
  // by one (the list is taken whole, not moved entity by entity).
  void aggiungi_tutte(shared_types::Entities lista) {
    const std::size_t base = costruite_.size();
    voci_.reserve(voci_.size() + lista.size());
    for (std::size_t i = 0; i < lista.size(); ++i)
      voci_.push_back({lista[i].start, lista[i].end, lista[i].validated, lista[i].category, nullptr, base + i});
    if (costruite_.empty()) costruite_ = std::move(lista);
    else costruite_.insert(costruite_.end(), std::make_move_iterator(lista.begin()), std::make_move_iterator(lista.end()));
  }

  std::size_t size() const { return voci_.size(); }
  const std::vector<Voce>& voci() const { return voci_; }

  // Appends the i-th finding, built, to `lista` (each at most once).
  void costruisci(std::size_t i, std::string_view testo, shared_types::Entities& lista) {
    const Voce& v = voci_[i];
    if (v.marca == nullptr) lista.push_back(std::move(costruite_[v.numero]));
    else aggiungi_numerata(lista, testo, {v.start, v.end}, *v.marca, v.validated, v.numero);
  }

 private:
  std::vector<Voce> voci_;
  shared_types::Entities costruite_;
};

// A rule appends its findings to `trovati` in the order found, numbered in
// its own list (id prefix + 0-based index, placeholder tag + 1-based index).
using Trova = void (*)(const Richiesta& richiesta, Raccolta& trovati);

struct Regola {
  std::string_view nome;
  Ingresso ingresso;
  Trova trova;
};


}  // namespace karvelon::detection::completo
