// Throughput of the strict JSON reader and the string writer on request-sized
// inputs (the bridge reads lines of up to 4 MiB).
#include <benchmark/benchmark.h>

#include <string>

#include "karvelon/json/reader.hpp"
#include "karvelon/json/writer.hpp"

namespace {

constexpr std::size_t kLine = 4 * 1024 * 1024;

std::string request_with_text(const std::string& encoded_text) {
  return R"({"protocolVersion":1,"operazione":"scanText","testo":")" + encoded_text +
         R"(","correlationId":"c-1"})";
}

// Mostly ASCII prose, as the bridge usually sees it.
std::string plain_text(std::size_t size) {
  static const std::string sentence =
      "Il sig. Mario Rossi, nato a Roma, abita in via Garibaldi 12, 00100 Roma. ";
  std::string text;
  while (text.size() + sentence.size() <= size) text += sentence;
  text.append(size - text.size(), 'x');
  return text;
}

// Italian text with accented letters and a euro sign in every sentence.
std::string accented_text(std::size_t size) {
  static const std::string sentence =
      "Perch\xC3\xA9 l'attivit\xC3\xA0 \xC3\xA8 gi\xC3\xA0 pagata: 12 \xE2\x82\xAC. ";
  std::string text;
  while (text.size() + sentence.size() <= size) text += sentence;
  text.append(size - text.size(), 'x');
  return text;
}

// Text whose every line ends in an escaped line feed.
std::string escaped_lines(std::size_t size) {
  std::string text;
  while (text.size() + 42 <= size) text += "riga di testo con un a capo alla fine\\n";
  text.append(size - text.size(), 'x');
  return text;
}

void run_parse(benchmark::State& state, const std::string& line) {
  for (auto _ : state) {
    auto value = karvelon::json::parse(line);
    if (!value) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void BM_ParsePlainString4MiB(benchmark::State& state) {
  static const std::string line = request_with_text(plain_text(kLine - 100));
  run_parse(state, line);
}
BENCHMARK(BM_ParsePlainString4MiB)->Unit(benchmark::kMillisecond);

void BM_ParseAccentedString4MiB(benchmark::State& state) {
  static const std::string line = request_with_text(accented_text(kLine - 100));
  run_parse(state, line);
}
BENCHMARK(BM_ParseAccentedString4MiB)->Unit(benchmark::kMillisecond);

void BM_ParseEscapedLines4MiB(benchmark::State& state) {
  static const std::string line = request_with_text(escaped_lines(kLine - 100));
  run_parse(state, line);
}
BENCHMARK(BM_ParseEscapedLines4MiB)->Unit(benchmark::kMillisecond);

void BM_ParseHealthRequest(benchmark::State& state) {
  static const std::string line =
      R"({"protocolVersion":1,"operazione":"health","correlationId":"abc-123"})";
  run_parse(state, line);
}
BENCHMARK(BM_ParseHealthRequest);

void BM_ParseManySmallValues(benchmark::State& state) {
  static const std::string line = [] {
    std::string s = "[";
    for (int i = 0; i < 100000; ++i) {
      if (i != 0) s += ',';
      s += R"({"placeholder":"[CF_1]","original_value":"RSSMRA80A01H501U","n":12})";
    }
    return s + "]";
  }();
  run_parse(state, line);
}
BENCHMARK(BM_ParseManySmallValues)->Unit(benchmark::kMillisecond);

// A 4 MiB health request padded with an array of zeros: the hostile case of
// many tiny values, read whole and read shallow as the bridge does.
const std::string& health_with_zeros() {
  static const std::string line = [] {
    std::string s = R"({"operazione":"health","x":[0)";
    while (s.size() + 4 <= kLine) s += ",0";
    return s + "]}";
  }();
  return line;
}

void BM_ParseZeros4MiB(benchmark::State& state) { run_parse(state, health_with_zeros()); }
BENCHMARK(BM_ParseZeros4MiB)->Unit(benchmark::kMillisecond);

void BM_ParseShallowZeros4MiB(benchmark::State& state) {
  static constexpr std::string_view names[] = {"protocolVersion", "operazione", "testo",
                                               "mappingId", "correlationId"};
  const std::string& line = health_with_zeros();
  for (auto _ : state) {
    auto value = karvelon::json::parse_shallow(line, {.members = names, .elements = 6});
    if (!value) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}
BENCHMARK(BM_ParseShallowZeros4MiB)->Unit(benchmark::kMillisecond);

void BM_WritePlainString4MiB(benchmark::State& state) {
  static const std::string text = plain_text(kLine);
  for (auto _ : state) {
    std::string out;
    karvelon::json::append_string(out, text);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WritePlainString4MiB)->Unit(benchmark::kMillisecond);

// Prose with a line feed (escaped) every 72 bytes, as in the corpus, written
// into one buffer kept from call to call (as the bridge's responses are).
void BM_WriteLines1MiB(benchmark::State& state) {
  static const std::string text = [] {
    std::string t = plain_text(std::size_t{1} << 20);
    for (std::size_t i = 71; i < t.size(); i += 72) t[i] = '\n';
    return t;
  }();
  std::string out;
  for (auto _ : state) {
    out.clear();
    karvelon::json::append_string(out, text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_WriteLines1MiB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
