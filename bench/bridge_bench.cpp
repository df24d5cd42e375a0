// Cost of one bridge request through `tratta_richiesta`: a health line, and
// request lines carrying 1 MiB of text (mostly the JSON reader's cost); a
// restore with the mapping of a real protected document.
//
// The document cases read the corpus from $KARVELON_BENCH_DATA, or bench/data
// beside this file; make it with bench/prepare_data.sh.
#include <benchmark/benchmark.h>

#include <fstream>
#include <expected>
#include <string>

#include "dati_bench.hpp"
#include "karvelon/bridge/configurazione.hpp"
#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/bridge/motore.hpp"
#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/detection/memoria.hpp"
#include "karvelon/json/writer.hpp"

namespace {

using karvelon::instradamento::tratta_richiesta;

constexpr std::size_t MIB = std::size_t{1} << 20;

// Italian prose with accented letters, an escaped quotation mark and line
// feed in every sentence, and two placeholders.
std::string testo_json(std::size_t dimensione) {
  static const std::string frase =
      "Gentile [NOME_1], la pratica \\\"2024/17\\\" \xC3\xA8 gi\xC3\xA0 chiusa; "
      "codice [CF_1].\\n";
  std::string testo;
  while (testo.size() + frase.size() <= dimensione) testo += frase;
  testo.append(dimensione - testo.size(), 'x');
  return testo;
}

void esegui(benchmark::State& state, const std::string& riga, karvelon::motore::Deposito& deposito,
            bool atteso_successo) {
  for (auto _ : state) {
    auto risposta = tratta_richiesta(riga, deposito);
    if (risposta.success != atteso_successo) state.SkipWithError("unexpected response");
    benchmark::DoNotOptimize(risposta);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * riga.size()));
}

void BM_Health(benchmark::State& state) {
  const auto deposito = karvelon::motore::Deposito::nuovo();
  const std::string riga = R"({"protocolVersion":1,"operazione":"health","correlationId":"c-1"})";
  esegui(state, riga, *deposito, true);
}
BENCHMARK(BM_Health);

// An unknown operation: the line is read whole, then refused.
void BM_OperazioneSconosciuta1MiB(benchmark::State& state) {
  const auto deposito = karvelon::motore::Deposito::nuovo();
  const std::string riga = R"({"protocolVersion":1,"operazione":"translate","testo":")" +
                           testo_json(MIB) + R"(","correlationId":"c-1"})";
  esegui(state, riga, *deposito, false);
}
BENCHMARK(BM_OperazioneSconosciuta1MiB)->Unit(benchmark::kMillisecond);

// A restore with a stored mapping: reading, opening the sealed mapping,
// restoring and building the 1 MiB response.
void BM_Ripristino1MiB(benchmark::State& state) {
  const auto deposito = karvelon::motore::Deposito::nuovo();
  const karvelon::pseudonymization::EntityMapping mappatura{
      {{"[NOME_1]", "Mario Rossi"}, {"[CF_1]", "RSSMRA85T10A562S"}}};
  auto chiave = karvelon::crypto::generate_key();
  auto sigillata = chiave ? karvelon::pseudonymization::EncryptedMapping::seal(mappatura, *chiave)
                          : std::unexpected(karvelon::crypto::CryptoError{});
  if (!sigillata) {
    state.SkipWithError("sealing failed");
    return;
  }
  deposito->inserisci("m-1", karvelon::motore::Voce{*sigillata, *chiave});
  const std::string riga = R"({"protocolVersion":1,"operazione":"restoreText","testo":")" +
                           testo_json(MIB) + R"(","mappingId":"m-1","correlationId":"c-1"})";
  esegui(state, riga, *deposito, true);
}
BENCHMARK(BM_Ripristino1MiB)->Unit(benchmark::kMillisecond);

// Restore alone, on the decoded 1 MiB text of the request above.
void BM_RipristinoSoloTesto1MiB(benchmark::State& state) {
  const karvelon::pseudonymization::EntityMapping mappatura{
      {{"[NOME_1]", "Mario Rossi"}, {"[CF_1]", "RSSMRA85T10A562S"}}};
  static const std::string frase =
      "Gentile [NOME_1], la pratica \"2024/17\" \xC3\xA8 gi\xC3\xA0 chiusa; codice [CF_1].\n";
  std::string testo;
  while (testo.size() + frase.size() <= MIB) testo += frase;
  testo.append(MIB - testo.size(), 'x');
  for (auto _ : state) {
    const std::string ripristinato = karvelon::pseudonymization::restore(testo, mappatura);
    benchmark::DoNotOptimize(ripristinato.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * testo.size()));
}
BENCHMARK(BM_RipristinoSoloTesto1MiB)->Unit(benchmark::kMillisecond);

// The same restore with the response also written as its JSON line.
void BM_RipristinoEScrittura1MiB(benchmark::State& state) {
  const auto deposito = karvelon::motore::Deposito::nuovo();
  auto chiave = karvelon::crypto::generate_key();
  auto sigillata = chiave ? karvelon::pseudonymization::EncryptedMapping::seal(
                                {{{"[NOME_1]", "Mario Rossi"}, {"[CF_1]", "RSSMRA85T10A562S"}}},
                                *chiave)
                          : std::unexpected(karvelon::crypto::CryptoError{});
  if (!sigillata) {
    state.SkipWithError("sealing failed");
    return;
  }
  deposito->inserisci("m-1", karvelon::motore::Voce{*sigillata, *chiave});
  const std::string riga = R"({"protocolVersion":1,"operazione":"restoreText","testo":")" +
                           testo_json(MIB) + R"(","mappingId":"m-1","correlationId":"c-1"})";
  for (auto _ : state) {
    const std::string testo =
        karvelon::protocollo::scrivi_risposta(tratta_richiesta(riga, *deposito));
    benchmark::DoNotOptimize(testo.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * riga.size()));
}
BENCHMARK(BM_RipristinoEScrittura1MiB)->Unit(benchmark::kMillisecond);

// The first MiB of the shared corpus protected with the full profile and the
// built-in names: its protected text and the stored mapping (6,473 findings
// under 5,062 placeholders), as a client would restore them.
struct DocumentoProtetto {
  std::shared_ptr<karvelon::motore::Deposito> deposito = karvelon::motore::Deposito::nuovo();
  std::string testo_json;  // the protected text as a JSON string's contents
  std::string id;
  std::uint64_t reperti = 0;
};

const std::expected<DocumentoProtetto, std::string>& documento_protetto() {
  static const std::expected<DocumentoProtetto, std::string> documento =
      []() -> std::expected<DocumentoProtetto, std::string> {
    std::ifstream in(karvelon::bench::cartella_dati() / "corpus-16M.txt", std::ios::binary);
    std::string testo(MIB, '\0');
    in.read(testo.data(), static_cast<std::streamsize>(MIB));
    testo.resize(static_cast<std::size_t>(in.gcount()));
    while (!testo.empty() && (static_cast<unsigned char>(testo.back()) & 0xC0) == 0x80) testo.pop_back();
    if (!testo.empty() && static_cast<unsigned char>(testo.back()) >= 0xC0) testo.pop_back();
    if (testo.size() < MIB / 2) {
      return std::unexpected("corpus-16M.txt missing: run bench/prepare_data.sh (or set KARVELON_BENCH_DATA)");
    }
    auto configurazione = karvelon::motore::configurazione_completa({});
    if (!configurazione) return std::unexpected(configurazione.error());
    const karvelon::motore::Motore motore(std::move(*configurazione));
    DocumentoProtetto d;
    auto esito = motore.proteggi(testo, *d.deposito);
    if (!esito) return std::unexpected(esito.error());
    std::string citato;
    karvelon::json::append_string(citato, esito->testo_protetto);
    d.testo_json = citato.substr(1, citato.size() - 2);
    d.id = esito->id_mappatura;
    d.reperti = esito->conteggio;
    return d;
  }();
  return documento;
}

// A request line on the protected document, answered and written as the
// bridge's loop does (checked as UTF-8, answered into one reused output
// buffer by `rispondi`).
void documento(benchmark::State& state, std::string_view operazione, bool con_mappatura) {
  const auto& d = documento_protetto();
  if (!d) {
    state.SkipWithError(d.error().c_str());
    return;
  }
  std::string riga = R"({"protocolVersion":1,"operazione":")" + std::string(operazione) +
                     R"(","testo":")" + d->testo_json + R"(",)";
  if (con_mappatura) riga += R"("mappingId":")" + d->id + R"(",)";
  riga += R"("correlationId":"c-1"})";
  std::string uscita;
  std::string decodificato;
  const karvelon::motore::Motore motore;
  for (auto _ : state) {
    uscita.clear();
    const auto valida = karvelon::text::ValidUtf8::check(riga);
    if (!valida) state.SkipWithError("not UTF-8");
    karvelon::instradamento::rispondi(*valida, *d->deposito, motore, decodificato, uscita);
    if (!uscita.starts_with(R"({"protocolVersion":1,"success":true)")) state.SkipWithError("unexpected response");
    benchmark::DoNotOptimize(uscita.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * riga.size()));
  state.counters["findings"] = static_cast<double>(d->reperti);
}

// The same-size line that costs least: health, its "testo" read and ignored.
void BM_SaluteDocumento1MiB(benchmark::State& state) { documento(state, "health", false); }
BENCHMARK(BM_SaluteDocumento1MiB)->Unit(benchmark::kMillisecond);

// Restore with the document's mapping: the extra over the health line is the
// lookup, opening the sealed mapping, reading it, restoring and writing the
// restored text.
void BM_RipristinoDocumento1MiB(benchmark::State& state) { documento(state, "restoreText", true); }
BENCHMARK(BM_RipristinoDocumento1MiB)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // The same memory set-up as karvelon-bridge.
  karvelon::detection::conserva_memoria_tra_scansioni();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
