// Throughput of scan_da_scansione: the 16 MiB corpus as one text and as
// documents of about 4 KB, its first 4 MiB (the yardstick for the
// pathological inputs), and every pathological input. The same for the full
// profile (scan_completo, no name recogniser), plus 4 MiB inputs made here
// against its readers of grouped and spread-out forms and against its
// categories beyond the codes.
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
#include <utility>

#include "karvelon/detection/memoria.hpp"
#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/detection/reperto.hpp"
#include "karvelon/detection/scan.hpp"
#include "dati_bench.hpp"

namespace {

namespace fs = std::filesystem;
using karvelon::bench::cartella_dati;
using karvelon::bench::documenti;
using karvelon::bench::leggi;

using Profilo = karvelon::shared_types::Entities (*)(std::string_view);

karvelon::shared_types::Entities completo(std::string_view t) { return karvelon::detection::scan_completo(t, nullptr); }

void scansiona(benchmark::State& state, const std::vector<std::string_view>& testi, std::size_t byte,
               Profilo profilo = karvelon::detection::scan_da_scansione) {
  std::size_t trovate = 0;
  for (auto _ : state) {
    trovate = 0;
    for (std::string_view t : testi) {
      auto r = profilo(t);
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

void scansiona_completo(benchmark::State& state, std::string_view testo) {
  std::size_t trovate = 0;
  for (auto _ : state) {
    auto r = karvelon::detection::scan_completo(testo);
    trovate = r.size();
    benchmark::DoNotOptimize(r.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * testo.size()));
  state.counters["findings"] = static_cast<double>(trovate);
}

// Pathological inputs for the full profile's own categories, 4 MiB each:
// `pezzo` repeated (after `inizio`).
std::vector<std::pair<std::string, std::string>> avversari_categorie() {
  const std::size_t misura = std::size_t{4} << 20;
  auto ripeti = [&](std::string_view inizio, std::string_view pezzo) {
    std::string s(inizio);
    while (s.size() + pezzo.size() <= misura) s += pezzo;
    return s;
  };
  return {
      {"via_via_via", ripeti("", "Via ")},
      {"via_long_names", ripeti("", "Via Roma Roma Roma Roma Roma Roma Roma Roma, ")},
      {"via_no_civic", ripeti("", "Via della Repubblica, Piazza dei Mille e ")},
      {"nato_il", ripeti("", "nato il ")},
      {"nato_a_il", ripeti("", "nato a Roma Roma Roma Roma il ")},
      {"nato_il_almost_dates", ripeti("", "nato il 12/03/ 12/03 ")},
      {"digit_groups", ripeti("", "12 34 56 78 90 ")},
      {"plate_letters", ripeti("", "AB AB 123 AB 12 ")},
      {"card_ids", ripeti("", "CA12345 CA 1234 ")},
      {"health_prefix", ripeti("", "80380 80380 8038000000 ")},
      {"dotted_digits", ripeti("", "1.1.1.1.1.")},
      {"hex_colons", ripeti("", "a:b:c:d:e:f:")},
      {"colons", ripeti("", ":")},
  };
}

// Kept alive for the whole run; benchmarks point into them.
std::string corpus;
std::vector<std::string> avversari;
std::vector<std::pair<std::string, std::string>> avversari_completo;

// `pezzo` repeated to 4 MiB.
std::string ripetuto(std::string_view pezzo) {
  std::string out;
  out.reserve((std::size_t{4} << 20) + pezzo.size());
  while (out.size() < (std::size_t{4} << 20)) out += pezzo;
  out.resize(std::size_t{4} << 20);
  return out;
}

// Inputs against the full profile's readers: endless groups of digits (cards,
// phones, split partite IVA), "IT" groups that never make an IBAN, one
// letter per box that never makes a codice fiscale, "[at]" and "[dot]"
// chains, street words before five digits, phone words before digit groups.
void prepara_avversari_completo() {
  avversari_completo = {
      {"digit_groups_4", ripetuto("1234 ")},
      {"digit_groups_3_dotted", ripetuto("347.")},
      {"digit_groups_hyphen", ripetuto("4111-")},
      {"iban_groups", ripetuto("IT60 X054 ")},
      {"boxed_letters", ripetuto("R S S M R A 8 5 ")},
      {"lowercase_16", ripetuto("rssmra85t10a562x ")},
      {"at_dot_chain", ripetuto("nome [at] dominio [dot] ")},
      {"parens_at", ripetuto("a(at)b(at)")},
      {"street_postal", ripetuto("V.le Via P.zza 20121 ")},
      {"postal_lines", ripetuto("Via Roma 1\n20121\n")},
      {"phone_words_digits", ripetuto("tel. cell. 347 ")},
      {"plus39", ripetuto("+39 (+39) 0039 ")},
      {"piva_label_groups", ripetuto("P.IVA 123 456 ")},
  };
}
std::vector<std::pair<std::string, std::string>> avversari_profilo;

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
    benchmark::RegisterBenchmark("scan_completo/corpus_16M/one_text", [tutto](benchmark::State& s) {
      scansiona(s, {tutto}, tutto.size(), completo);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("scan_completo/corpus_16M/documents_4K", [tutto](benchmark::State& s) {
      scansiona(s, documenti(tutto, 4096), tutto.size(), completo);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("scan_completo/corpus_4M/one_text", [quattro](benchmark::State& s) {
      scansiona(s, {quattro}, quattro.size(), completo);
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
  for (std::size_t i = 0; i < avversari.size(); ++i) {
    const std::string_view testo = avversari[i];
    benchmark::RegisterBenchmark(("scan_completo/adversarial/" + file_avversari[i].stem().string()).c_str(),
                                 [testo](benchmark::State& s) { scansiona(s, {testo}, testo.size(), completo); })
        ->Unit(benchmark::kMillisecond);
  }
  prepara_avversari_completo();
  for (const auto& [nome, contenuto] : avversari_completo) {
    const std::string_view testo = contenuto;
    benchmark::RegisterBenchmark(("scan_completo/adversarial_full/" + nome).c_str(),
                                 [testo](benchmark::State& s) { scansiona(s, {testo}, testo.size(), completo); })
        ->Unit(benchmark::kMillisecond);
  }
  if (file_avversari.empty()) {
    benchmark::RegisterBenchmark("scan_da_scansione/adversarial",
                                 [p = cartella_avversari.string()](benchmark::State& s) { mancano_dati(s, p); });
  }

  // The full profile's pathological inputs of its own categories (its
  // yardstick, the corpus's first 4 MiB, is registered above).
  avversari_profilo = avversari_categorie();
  for (const auto& [nome, testo] : avversari_profilo) {
    const std::string_view t = testo;
    benchmark::RegisterBenchmark(("scan_completo/adversarial/" + nome).c_str(),
                                 [t](benchmark::State& s) { scansiona_completo(s, t); })
        ->Unit(benchmark::kMillisecond);
  }

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
