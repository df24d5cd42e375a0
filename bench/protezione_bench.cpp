// Cost of protect with the full profile and the person-name recogniser: one
// 1 MiB document (the first MiB of the shared corpus), one 4 KiB document,
// and anonymize of the 1 MiB document. Every protect stores its mapping; the
// store is emptied outside the timing.
//
// Data: $KARVELON_BENCH_DATA, or bench/data beside this file; make it with
// bench/prepare_data.sh.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "karvelon/bridge/configurazione.hpp"
#include "karvelon/bridge/motore.hpp"
#include "karvelon/detection/memoria.hpp"
#include "dati_bench.hpp"

namespace {

namespace fs = std::filesystem;
using karvelon::bench::cartella_dati;
using karvelon::motore::Deposito;
using karvelon::motore::Motore;

// The first `dimensione` bytes of the corpus, cut back to a character boundary.
std::string inizio_del_corpus(std::size_t dimensione) {
  std::ifstream in(cartella_dati() / "corpus-16M.txt", std::ios::binary);
  std::string testo(dimensione, '\0');
  in.read(testo.data(), static_cast<std::streamsize>(dimensione));
  testo.resize(static_cast<std::size_t>(in.gcount()));
  while (!testo.empty() && (static_cast<unsigned char>(testo.back()) & 0xC0) == 0x80) testo.pop_back();
  if (!testo.empty() && static_cast<unsigned char>(testo.back()) >= 0xC0) testo.pop_back();
  return testo;
}

const Motore& motore() {
  static const Motore m = [] {
    auto c = karvelon::motore::configurazione_completa({});
    return c ? Motore(std::move(*c)) : Motore{};
  }();
  return m;
}

void proteggi(benchmark::State& state, std::size_t dimensione) {
  const std::string testo = inizio_del_corpus(dimensione);
  if (testo.size() < dimensione / 2) {
    state.SkipWithError("corpus-16M.txt missing: run bench/prepare_data.sh (or set KARVELON_BENCH_DATA)");
    return;
  }
  std::shared_ptr<Deposito> deposito = Deposito::nuovo();
  std::uint64_t trovati = 0;
  for (auto _ : state) {
    auto esito = motore().proteggi(testo, *deposito);
    if (!esito) {
      state.SkipWithError(esito.error().c_str());
      return;
    }
    trovati = esito->conteggio;
    benchmark::DoNotOptimize(esito);
    if (deposito->voci() >= 256) {
      state.PauseTiming();
      deposito = Deposito::nuovo();
      state.ResumeTiming();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * testo.size()));
  state.counters["findings"] = static_cast<double>(trovati);
}

void BM_Proteggi1MiB(benchmark::State& state) { proteggi(state, std::size_t{1} << 20); }
BENCHMARK(BM_Proteggi1MiB)->Unit(benchmark::kMillisecond);

void BM_Proteggi4KiB(benchmark::State& state) { proteggi(state, 4096); }
BENCHMARK(BM_Proteggi4KiB)->Unit(benchmark::kMicrosecond);

void BM_Anonimizza1MiB(benchmark::State& state) {
  const std::string testo = inizio_del_corpus(std::size_t{1} << 20);
  for (auto _ : state) {
    auto esito = motore().anonimizza(testo);
    if (!esito) {
      state.SkipWithError(esito.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(esito);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * testo.size()));
}
BENCHMARK(BM_Anonimizza1MiB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  karvelon::detection::conserva_memoria_tra_scansioni();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
