// Throughput of scan_da_scansione: the 16 MiB corpus as one text and as
// documents of about 4 KB, its first 4 MiB (the yardstick for the
// pathological inputs), and every pathological input.
//
// Data: $KARVELON_BENCH_DATA, or bench/data beside this file; make it with
// bench/prepare_data.sh. Missing data makes the benchmarks skip with a message.
//
//   build/bin/detection_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/detection/memoria.hpp"
#include "karvelon/detection/reperto.hpp"
#include "karvelon/detection/scan.hpp"

namespace {

namespace fs = std::filesystem;

fs::path cartella_dati() {
  if (const char* env = std::getenv("KARVELON_BENCH_DATA"); env != nullptr && *env != '\0') return env;
  return fs::path(__FILE__).parent_path() / "data";
}

std::string leggi(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Pieces of about `misura` bytes, cut on character boundaries.
std::vector<std::string_view> documenti(std::string_view testo, std::size_t misura) {
  std::vector<std::string_view> out;
  std::size_t inizio = 0;
  while (inizio < testo.size()) {
    std::size_t fine = std::min(testo.size(), inizio + misura);
    while (fine < testo.size() && fine > inizio && (static_cast<unsigned char>(testo[fine]) & 0xC0) == 0x80) --fine;
    out.push_back(testo.substr(inizio, fine - inizio));
    inizio = fine;
  }
  return out;
}

void scansiona(benchmark::State& state, const std::vector<std::string_view>& testi, std::size_t byte) {
  std::size_t trovate = 0;
  for (auto _ : state) {
    trovate = 0;
    for (std::string_view t : testi) {
      auto r = karvelon::detection::scan_da_scansione(t);
      trovate += r.size();
      benchmark::DoNotOptimize(r.data());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * byte));
  state.counters["findings"] = static_cast<double>(trovate);
}

// The same findings as spans and numbers (what karvelon-scan and the
// bridge's count use), the UTF-8 check included.
void reperti(benchmark::State& state, std::string_view testo) {
  std::size_t trovate = 0;
  for (auto _ : state) {
    const auto valido = karvelon::text::ValidUtf8::check(testo);
    auto r = karvelon::detection::reperti_da_scansione(*valido);
    trovate = r.size();
    benchmark::DoNotOptimize(r.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * testo.size()));
  state.counters["findings"] = static_cast<double>(trovate);
}

void mancano_dati(benchmark::State& state, const std::string& cosa) {
  for (auto _ : state) {
  }
  state.SkipWithError((cosa + " missing: run bench/prepare_data.sh (or set KARVELON_BENCH_DATA)").c_str());
}

// Kept alive for the whole run; benchmarks point into them.
std::string corpus;
std::vector<std::string> avversari;

}  // namespace

int main(int argc, char** argv) {
  // The same memory set-up as karvelon-bridge and karvelon-scan.
  karvelon::detection::conserva_memoria_tra_scansioni();
  const fs::path dati = cartella_dati();
  const fs::path file_corpus = dati / "corpus-16M.txt";
  if (fs::exists(file_corpus)) {
    corpus = leggi(file_corpus);
    const std::string_view tutto = corpus;
    benchmark::RegisterBenchmark("scan_da_scansione/corpus_16M/one_text", [tutto](benchmark::State& s) {
      scansiona(s, {tutto}, tutto.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("scan_da_scansione/corpus_16M/documents_4K", [tutto](benchmark::State& s) {
      scansiona(s, documenti(tutto, 4096), tutto.size());
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("reperti_da_scansione/corpus_16M/one_text", [tutto](benchmark::State& s) {
      reperti(s, tutto);
    })->Unit(benchmark::kMillisecond);
    const std::string_view quattro = tutto.substr(0, documenti(tutto, std::size_t{4} << 20).front().size());
    benchmark::RegisterBenchmark("scan_da_scansione/corpus_4M/one_text", [quattro](benchmark::State& s) {
      scansiona(s, {quattro}, quattro.size());
    })->Unit(benchmark::kMillisecond);
  } else {
    benchmark::RegisterBenchmark("scan_da_scansione/corpus_16M", [p = file_corpus.string()](benchmark::State& s) {
      mancano_dati(s, p);
    });
  }

  const fs::path cartella_avversari = dati / "adversarial";
  std::vector<fs::path> file_avversari;
  if (fs::is_directory(cartella_avversari))
    for (const auto& voce : fs::directory_iterator(cartella_avversari))
      if (voce.path().extension() == ".txt") file_avversari.push_back(voce.path());
  std::sort(file_avversari.begin(), file_avversari.end());
  avversari.reserve(file_avversari.size());
  for (const auto& f : file_avversari) {
    avversari.push_back(leggi(f));
    const std::string_view testo = avversari.back();
    benchmark::RegisterBenchmark(("scan_da_scansione/adversarial/" + f.stem().string()).c_str(),
                                 [testo](benchmark::State& s) { scansiona(s, {testo}, testo.size()); })
        ->Unit(benchmark::kMillisecond);
  }
  if (file_avversari.empty()) {
    benchmark::RegisterBenchmark("scan_da_scansione/adversarial",
                                 [p = cartella_avversari.string()](benchmark::State& s) { mancano_dati(s, p); });
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
