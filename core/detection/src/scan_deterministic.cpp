// The deterministic scan: every rule of the table over the whole text,
// pooled in table order, overlaps resolved.
#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "karvelon/detection/scan.hpp"
#include "karvelon/text/word_runs.hpp"
#include "pipeline.hpp"
#include "regole_predefinite.hpp"
#include "rules/entita.hpp"

namespace karvelon::detection {

namespace {

// For each run length, the rules that decide runs of that length, in table
// order (runs longer than every rule's longest are passed over). Built once:
// a scan of a short text would otherwise spend more on building it than on
// its runs.
const std::vector<std::vector<const RegolaPredefinita*>>& regole_per_lunghezza() {
  static const std::vector<std::vector<const RegolaPredefinita*>> TABELLA = [] {
    std::vector<std::vector<const RegolaPredefinita*>> per_lunghezza(lunghezze_parole().massimo + 1);
    for (const RegolaPredefinita& r : regole_predefinite())
      if (r.su_parola != nullptr)
        for (std::size_t l = r.minimo; l <= r.massimo; ++l) per_lunghezza[l].push_back(&r);
    return per_lunghezza;
  }();
  return TABELLA;
}

// Every rule's list. The rules decided run by run share one walk over the
// runs of word characters, long enough for the shortest of them: the shared
// pass's list of runs when it made one for these lengths, else a walk of
// their own.
Liste trova_tutte(text::ValidUtf8 testo, const Passata* passata) {
  const std::span<const RegolaPredefinita> regole = regole_predefinite();
  Liste liste;
  const LunghezzeParole lunghezze = lunghezze_parole();
  if (lunghezze.minimo > 0) {
    const std::size_t piu_lunga = lunghezze.massimo;
    const auto& per_lunghezza = regole_per_lunghezza();
    const std::string_view t = testo.bytes();
    auto decidi = [&](const text::WordRun& parola) {
      const std::size_t lunghezza = parola.end - parola.start;
      if (lunghezza > piu_lunga) return;
      for (const RegolaPredefinita* r : per_lunghezza[lunghezza])
        if (const auto v = r->su_parola(t, parola)) lista_di(liste, r->regola).push_back({{parola.start, parola.end}, *v});
    };
    if (passata != nullptr && passata->parole_lette == lunghezze) {
      // The runs' bytes were read long before (the text is larger than the
      // caches): each run's first and last bytes are asked for a few runs
      // ahead of its decision.
      constexpr std::size_t AVANTI = 8;
      const std::vector<text::WordRun>& parole = passata->parole;
      for (std::size_t i = 0; i < parole.size(); ++i) {
        if (i + AVANTI < parole.size()) {
          __builtin_prefetch(t.data() + parole[i + AVANTI].start);
          __builtin_prefetch(t.data() + parole[i + AVANTI].end - 1);
        }
        decidi(parole[i]);
      }
    } else {
      text::for_each_word_run(testo, lunghezze.minimo, decidi);
    }
  }
  for (const RegolaPredefinita& r : regole) {
    if (passata != nullptr && r.dalla_passata != nullptr) r.dalla_passata(testo, *passata, liste);
    else if (r.trova != nullptr) r.trova(testo, liste);
  }
  return liste;
}

}  // namespace

Deterministiche::Deterministiche(text::ValidUtf8 testo) : Deterministiche(testo, nullptr) {}

Deterministiche::Deterministiche(text::ValidUtf8 testo, const Passata* passata) {
  {
    Liste liste = trova_tutte(testo, passata);
    // The pool: the lists one after the other, in table order, each let go
    // once copied.
    std::size_t quanti = 0;
    for (const auto& lista : liste) quanti += lista.size();
    pool_.reserve(quanti);
    pezzi_.reserve(regole_predefinite().size());
    for (const RegolaPredefinita& r : regole_predefinite()) {
      std::vector<Trovata>& lista = lista_di(liste, r.regola);
      const shared_types::EntityCategory categoria = marcatura(r.regola).categoria;
      // One piece per rule of the table, far fewer than 256.
      static_assert(std::tuple_size_v<Liste> <= 256);
      const auto pezzo = static_cast<std::uint8_t>(pezzi_.size());
      pezzi_.push_back(pool_.size());
      for (const Trovata& t : lista) pool_.push_back({t.span.start, t.span.end, t.validated, categoria, pezzo});
      std::vector<Trovata>().swap(lista);
    }
  }
  if (pool_.size() > UINT32_MAX) return;  // beyond any text this system scans

  tenute_ = posizioni_tenute(pool_, pezzi_);
}

Reperto Deterministiche::reperto(std::size_t i) const {
  const std::uint32_t p = tenute_[i];
  // The rule whose list holds position p, noted in the candidate when the
  // pool was filled.
  const Candidato& c = pool_[p];
  const std::size_t k = c.pezzo;
  // The finding's number is its place in its rule's list.
  return Reperto{c.start, c.end, static_cast<std::uint32_t>(p - pezzi_[k]), regole_predefinite()[k].regola,
                 c.validated};
}

shared_types::Entities scan_deterministic(std::string_view testo) {
  const auto valido = text::ValidUtf8::check(testo);
  return valido ? scan_deterministic(*valido) : shared_types::Entities{};
}

shared_types::Entities scan_deterministic(text::ValidUtf8 testo) {
  const Deterministiche d(testo);
  shared_types::Entities risultato;
  risultato.reserve(d.quante());
  for (std::size_t i = 0; i < d.quante(); ++i) aggiungi_reperto(risultato, testo.bytes(), d.reperto(i));
  return risultato;
}

}  // namespace karvelon::detection
