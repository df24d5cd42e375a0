// Cost of one bridge request through `tratta_richiesta`: a health line, and
// request lines carrying 1 MiB of text (mostly the JSON reader's cost).
#include <benchmark/benchmark.h>

#include <string>

#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/bridge/motore.hpp"
#include "karvelon/bridge/protocollo.hpp"
#include "karvelon/detection/memoria.hpp"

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
