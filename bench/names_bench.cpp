// Throughput of the person-name recogniser: the 16 MiB corpus as documents of
// about 4 KB, the person-name development texts one by one, and an
// adversarial text of nothing but capitalised names and titles (to compare
// with the corpus). Also the time to build the recogniser.
//
// Data: $KARVELON_BENCH_DATA, or bench/data beside this file (bench/prepare_data.sh);
// the development texts from $KARVELON_SHARED_DIR/names-dev. Missing data skips.
//
//   build/bin/names_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/json/reader.hpp"
#include "karvelon/names/riconoscitore_nomi.hpp"
#include "dati_bench.hpp"

namespace {

namespace fs = std::filesystem;
using karvelon::bench::cartella_dati;
using karvelon::bench::documenti;
using karvelon::bench::leggi;
using karvelon::names::RiconoscitoreNomi;

const RiconoscitoreNomi& riconoscitore() {
  static const auto r = *RiconoscitoreNomi::carica({});
  return *r;
}

void misura(benchmark::State& state, const std::vector<std::string_view>& testi) {
  std::size_t byte = 0;
  for (std::string_view t : testi) byte += t.size();
  if (byte == 0) {
    state.SkipWithError("no data: run bench/prepare_data.sh");
    return;
  }
  const RiconoscitoreNomi& r = riconoscitore();
  karvelon::shared_types::Entities e;
  std::size_t trovati = 0;
  for (auto _ : state) {
    trovati = 0;
    for (std::string_view t : testi) {
      e.clear();
      r.trova(t, e);
      trovati += e.size();
    }
    benchmark::DoNotOptimize(e.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(byte * state.iterations()));
  state.counters["findings"] = static_cast<double>(trovati);
}

const std::string& corpus() {
  static const std::string t = leggi(cartella_dati() / "corpus-16M.txt");
  return t;
}

void BM_Corpus4K(benchmark::State& state) { misura(state, documenti(corpus(), 4096)); }
BENCHMARK(BM_Corpus4K)->Unit(benchmark::kMillisecond);

void BM_CorpusIntero(benchmark::State& state) { misura(state, {std::string_view(corpus())}); }
BENCHMARK(BM_CorpusIntero)->Unit(benchmark::kMillisecond);

void BM_FrasiSviluppo(benchmark::State& state) {
  static const std::vector<std::string> frasi = [] {
    std::vector<std::string> out;
    const char* shared = std::getenv("KARVELON_SHARED_DIR");
    std::ifstream in(fs::path(shared ? shared : KARVELON_SHARED_DIR) / "names-dev" / "dev.texts.jsonl");
    std::string riga;
    while (std::getline(in, riga)) {
      auto v = karvelon::json::parse(riga);
      if (!v || !v->is_object()) continue;
      for (const auto& m : v->members) {
        if (m.key == "text") out.push_back(m.value.text);
      }
    }
    return out;
  }();
  std::vector<std::string_view> viste(frasi.begin(), frasi.end());
  misura(state, viste);
}
BENCHMARK(BM_FrasiSviluppo)->Unit(benchmark::kMillisecond);

// 4 MiB of titles and capitalised names, every word a candidate.
void BM_AvversarioNomi(benchmark::State& state) {
  static const std::string testo = [] {
    const char* pezzi[] = {"Dott. ", "Mario ", "Rossi ", "Sig.ra ", "Anna ", "Maria ", "De ", "Luca ", "D'Angelo ",
                           "Prof.ssa ", "Giulia ", "Bianchi ", "Via ", "Garibaldi ", "Rosa ", "Lo ", "Presti ",
                           "M. ", "Verdi, ", "Paolo ", "Gentile ", "Ospedale ", "San ", "Raffaele ", "ROSSI ",
                           "MARIO ", "Pier ", "Paolo ", "Dell'Acqua ", "Niccolò "};
    std::string t;
    std::uint32_t x = 1;
    while (t.size() < (4u << 20)) {
      x = x * 1103515245u + 12345u;
      t += pezzi[(x >> 16) % std::size(pezzi)];
    }
    return t;
  }();
  misura(state, documenti(testo, 4096));
}
BENCHMARK(BM_AvversarioNomi)->Unit(benchmark::kMillisecond);

// The corpus's first 4 MiB as 4 KB documents: the yardstick for the adversarial text.
void BM_Corpus4MiB(benchmark::State& state) {
  misura(state, documenti(std::string_view(corpus()).substr(0, std::min<std::size_t>(corpus().size(), 4u << 20)), 4096));
}
BENCHMARK(BM_Corpus4MiB)->Unit(benchmark::kMillisecond);

void BM_Caricamento(benchmark::State& state) {
  for (auto _ : state) {
    auto r = RiconoscitoreNomi::carica({});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Caricamento)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
