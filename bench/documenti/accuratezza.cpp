// Recall and precision per category of the default scan (scan_da_scansione)
// and of the full profile (scan_completo; with --names it runs with the
// built-in person-name recogniser, as the programs' --full does, otherwise
// without one) on generated documents: clean, and after text recognition
// noise at 2 % and 7 %.
//
// A finding and a gold item are paired when they have the same category and
// their spans overlap by at least half of their union (intersection over
// union ≥ 0.5); each is paired at most once, greedily by position. Recall is
// paired gold items over gold items, precision paired findings over
// findings. A finding of any category on a distractor (a date, a price, a
// barcode …) is unpaired, so it counts against precision. "exact" counts the
// gold items found with exactly their span.
//
//   build/bin/accuratezza --seed 2 --count 1000
//   build/bin/accuratezza --seed 2 --count 1000 --show-misses Indirizzo
//   build/bin/accuratezza --seed 2 --count 1000 --names
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <utility>

#include "documenti.hpp"
#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/detection/scan.hpp"
#include "karvelon/names/riconoscitore_nomi.hpp"

namespace {

using karvelon::shared_types::DetectedEntity;
using karvelon::shared_types::EntityCategory;
using karvelon::bench::Documento;
using karvelon::bench::Oro;

struct Conti {
  std::size_t oro = 0, trovati_oro = 0, esatti = 0, trovati = 0, giusti = 0;
};

double iou(std::size_t a0, std::size_t a1, std::size_t b0, std::size_t b1) {
  const std::size_t i0 = std::max(a0, b0), i1 = std::min(a1, b1);
  if (i0 >= i1) return 0;
  return static_cast<double>(i1 - i0) / static_cast<double>(std::max(a1, b1) - std::min(a0, b0));
}

std::string riga_visibile(std::string_view s) {
  std::string out;
  for (char c : s) out += c == '\n' ? '|' : c;
  return out;
}

// Pairs the findings with the gold items of one document and adds to the counts.
void confronta(const Documento& d, const karvelon::shared_types::Entities& trovati, std::map<EntityCategory, Conti>& conti,
               std::string_view mostra, const char* profilo) {
  std::vector<bool> usato(trovati.size(), false);
  for (const Oro& o : d.oro) {
    Conti& c = conti[o.categoria];
    ++c.oro;
    bool preso = false;
    for (std::size_t i = 0; i < trovati.size(); ++i) {
      const DetectedEntity& e = trovati[i];
      if (usato[i] || e.category != o.categoria) continue;
      if (iou(o.start, o.end, e.start, e.end) >= 0.5) {
        usato[i] = true;
        preso = true;
        ++c.trovati_oro;
        if (e.start == o.start && e.end == o.end) ++c.esatti;
        break;
      }
    }
    if (!preso && karvelon::shared_types::nome_stampato(o.categoria) == mostra) {
      const std::size_t a = o.start >= 30 ? o.start - 30 : 0;
      std::cout << "  miss " << profilo << ": \"" << riga_visibile(d.testo.substr(o.start, o.end - o.start))
                << "\" in \"" << riga_visibile(d.testo.substr(a, o.end + 20 - a)) << "\"\n";
    }
  }
  for (std::size_t i = 0; i < trovati.size(); ++i) {
    Conti& c = conti[trovati[i].category];
    ++c.trovati;
    if (usato[i]) {
      ++c.giusti;
    } else if (karvelon::shared_types::nome_stampato(trovati[i].category) == mostra) {
      const std::size_t a = trovati[i].start >= 30 ? trovati[i].start - 30 : 0;
      std::cout << "  false " << profilo << ": \"" << riga_visibile(trovati[i].text) << "\" in \""
                << riga_visibile(d.testo.substr(a, trovati[i].end + 20 - a)) << "\"\n";
    }
  }
}

std::string percento(std::size_t a, std::size_t b) {
  if (b == 0) return "     -";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%6.1f", 100.0 * static_cast<double>(a) / static_cast<double>(b));
  return buf;
}

void stampa(const char* titolo, const std::map<EntityCategory, Conti>& predefinito,
            const std::map<EntityCategory, Conti>& completo) {
  std::printf("\n%s\n", titolo);
  std::printf("%-18s %6s | %-27s | %-27s\n", "", "", "default", "full");
  std::printf("%-18s %6s | %6s %6s %6s %6s | %6s %6s %6s %6s\n", "category", "gold", "recall", "exact", "prec.",
              "found", "recall", "exact", "prec.", "found");
  std::map<EntityCategory, bool> tutte;
  for (const auto& [k, v] : predefinito) tutte[k] = true;
  for (const auto& [k, v] : completo) tutte[k] = true;
  Conti tp, tc;
  for (const auto& [k, _] : tutte) {
    const Conti p = predefinito.contains(k) ? predefinito.at(k) : Conti{};
    const Conti c = completo.contains(k) ? completo.at(k) : Conti{};
    const std::size_t oro = std::max(p.oro, c.oro);
    std::printf("%-18s %6zu | %s %s %s %6zu | %s %s %s %6zu\n", std::string(karvelon::shared_types::nome_stampato(k)).c_str(), oro,
                percento(p.trovati_oro, oro).c_str(), percento(p.esatti, oro).c_str(),
                percento(p.giusti, p.trovati).c_str(), p.trovati, percento(c.trovati_oro, oro).c_str(),
                percento(c.esatti, oro).c_str(), percento(c.giusti, c.trovati).c_str(), c.trovati);
  }
}

int uso() {
  std::cerr << "use: accuratezza [--seed N] [--count N] [--show-misses Category] [--names]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seme = 2;
  std::size_t quanti = 1000;
  std::string mostra;
  bool con_nomi = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--names") {
      con_nomi = true;
      continue;
    }
    if (i + 1 >= argc) return uso();
    if (a == "--seed") seme = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--count") quanti = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--show-misses") mostra = argv[++i];
    else return uso();
  }
  std::shared_ptr<const karvelon::names::RiconoscitoreNomi> nomi;
  if (con_nomi) {
    auto caricato = karvelon::names::RiconoscitoreNomi::carica({});
    if (!caricato) {
      std::cerr << "accuratezza: " << caricato.error() << "\n";
      return 1;
    }
    nomi = std::move(*caricato);
  }
  std::printf("documents: %zu per noise level, seed %llu (7 kinds in turn)%s\n", quanti,
              static_cast<unsigned long long>(seme), con_nomi ? ", full profile with the name recogniser" : "");
  for (const double tasso : {0.0, 0.02, 0.07}) {
    std::map<EntityCategory, Conti> predefinito, completo;
    for (std::size_t i = 0; i < quanti; ++i) {
      Documento d = karvelon::bench::genera(seme, i);
      if (tasso > 0) d = karvelon::bench::con_rumore(d, tasso, seme * 1000003 + i);
      confronta(d, karvelon::detection::scan_da_scansione(d.testo), predefinito, mostra, "default");
      confronta(d, karvelon::detection::scan_completo(d.testo, nomi.get()), completo, mostra, "full");
    }
    char titolo[64];
    std::snprintf(titolo, sizeof titolo, "noise %.0f %%", tasso * 100);
    stampa(titolo, predefinito, completo);
  }
  return 0;
}
