#include "karvelon/scan/scan_command.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <exception>
#include <new>
#include <string>

#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/detection/scan.hpp"
#include "karvelon/names/riconoscitore_nomi.hpp"
#include "karvelon/scan/input_text.hpp"
#include "karvelon/scan/line_batches.hpp"
#include "karvelon/scan/ordered_runner.hpp"
#include "karvelon/scan/output_sink.hpp"
#include "karvelon/scan/progress_line.hpp"
#include "karvelon/scan/result_lines.hpp"
#include "karvelon/scan/standard_input.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::scan {

namespace {

constexpr std::string_view PROGRAM = "karvelon-scan";
constexpr std::string_view NOT_UTF8 = "il contenuto non è UTF-8";
// Lines of one --per-line input are handed to the workers in groups of
// about this many bytes.
constexpr std::size_t LINE_BATCH_BYTES = 256 * 1024;

void write_stream(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string diagnostic(std::string_view subject, std::string_view reason) {
  std::string line(PROGRAM);
  line += ": ";
  line += subject;
  line += ": ";
  line += reason;
  line += '\n';
  return line;
}

// The reason to report for an exception that ended the scan of one input.
std::string reason_for_current_exception() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "memoria insufficiente";
  } catch (const std::exception& e) {
    return std::string("errore interno: ") + e.what();
  } catch (...) {
    return "errore interno";
  }
}

std::uint64_t size_on_disk(const std::string& input, int input_fd) {
  struct stat info{};
  const int status = input == STANDARD_INPUT ? ::fstat(input_fd, &info)
                                             : ::stat(input.c_str(), &info);
  return status == 0 && S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// What scanning one input produced: its result lines, or why it failed.
struct Outcome {
  std::string lines;
  std::string failure;  // empty when the input was scanned
  bool found = false;
};

// Everything one run shares between the calling thread and the workers.
class Run {
 public:
  Run(const Options& options, const Streams& streams, const detection::Riconoscitore* names,
      std::uint64_t files_total, std::uint64_t bytes_total)
      : options_(options),
        names_(names),
        streams_(streams),
        standard_input_(streams.input),
        progress_(streams.errors, streams.show_progress, files_total, bytes_total),
        output_(streams.output) {}

  int scan_files();
  int scan_lines();

 private:
  std::expected<InputText, std::string> open(const std::string& input);
  Entities detect(std::string_view text) const;
  Outcome scan_file(const std::string& input);
  void report_failure(std::string_view input, std::string_view reason);
  RunnerLimits limits(std::size_t pieces) const;
  int finish();

  const Options& options_;
  const detection::Riconoscitore* names_;
  const Streams& streams_;
  StandardInput standard_input_;
  ProgressLine progress_;
  OutputSink output_;
  bool any_failed_ = false;
  bool any_found_ = false;
};

std::expected<InputText, std::string> Run::open(const std::string& input) {
  if (input != STANDARD_INPUT) return load_file(input);
  auto bytes = standard_input_.bytes();
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return InputText::borrowed(*bytes);
}

Entities Run::detect(std::string_view text) const {
  return options_.full ? detection::scan_completo(text, names_) : detection::scan_da_scansione(text);
}

Outcome Run::scan_file(const std::string& input) {
  Outcome outcome;
  try {
    auto text = open(input);
    if (!text) {
      outcome.failure = std::move(text.error());
    } else if (const std::string_view bytes = text->bytes(); !text::is_valid_utf8(bytes)) {
      outcome.failure = NOT_UTF8;
      progress_.add_bytes(bytes.size());
    } else {
      const Entities entities = detect(bytes);
      if (options_.summary)
        append_summary_line(outcome.lines, input, bytes.size(), entities);
      else
        append_entity_lines(outcome.lines, input, entities);
      outcome.found = !entities.empty();
      progress_.add_bytes(bytes.size());
    }
  } catch (...) {
    outcome.lines.clear();
    outcome.failure = reason_for_current_exception();
  }
  progress_.add_file();
  return outcome;
}

void Run::report_failure(std::string_view input, std::string_view reason) {
  any_failed_ = true;
  output_.flush();  // keeps stdout and stderr in step on a shared terminal
  progress_.clear();
  write_stream(streams_.errors, diagnostic(input, reason));
}

RunnerLimits Run::limits(std::size_t pieces) const {
  RunnerLimits limits;
  limits.workers = static_cast<unsigned>(std::min<std::size_t>(options_.jobs, pieces));
  limits.window = std::max<std::size_t>(16, 4 * static_cast<std::size_t>(options_.jobs));
  return limits;
}

int Run::finish() {
  const bool written = output_.flush();
  progress_.clear();
  if (!written) {
    std::string line(PROGRAM);
    line += ": impossibile scrivere i risultati: ";
    line += error_text(output_.error());
    line += '\n';
    write_stream(streams_.errors, line);
    return ESITO_ERRORE_FILE;
  }
  if (any_failed_) return ESITO_ERRORE_FILE;
  if (options_.fail_on_findings && any_found_) return ESITO_TROVATO;
  return ESITO_OK;
}

int Run::scan_files() {
  const auto& inputs = options_.inputs;
  run_ordered<Outcome>(
      inputs.size(), limits(inputs.size()),
      [&](std::size_t i) { return scan_file(inputs[i]); },
      [&](std::size_t i, Outcome&& outcome) {
        if (!outcome.failure.empty()) {
          report_failure(inputs[i], outcome.failure);
          return true;
        }
        any_found_ = any_found_ || outcome.found;
        return output_.write(outcome.lines);
      },
      [&] { progress_.tick(); });
  return finish();
}

int Run::scan_lines() {
  const std::string& input = options_.inputs.front();
  auto text = open(input);
  if (!text) {
    report_failure(input, text.error());
    return finish();
  }
  const std::string_view bytes = text->bytes();
  if (!text::is_valid_utf8(bytes)) {
    report_failure(input, NOT_UTF8);
    return finish();
  }
  const std::vector<LineBatch> batches = split_into_batches(bytes, LINE_BATCH_BYTES);
  run_ordered<Outcome>(
      batches.size(), limits(batches.size()),
      [&](std::size_t b) {
        Outcome outcome;
        for_each_line(bytes, batches[b], [&](std::uint64_t number, std::string_view line) {
          const Entities entities = detect(line);
          append_line_result(outcome.lines, number, entities);
          outcome.found = outcome.found || !entities.empty();
        });
        progress_.add_bytes(batches[b].end - batches[b].begin);
        return outcome;
      },
      [&](std::size_t, Outcome&& outcome) {
        any_found_ = any_found_ || outcome.found;
        return output_.write(outcome.lines);
      },
      [&] { progress_.tick(); });
  progress_.add_file();
  return finish();
}

}  // namespace

int run_scan(const Options& options, const Streams& streams, const detection::Riconoscitore* names) {
  std::uint64_t bytes_total = 0;
  if (streams.show_progress)
    for (const std::string& input : options.inputs) bytes_total += size_on_disk(input, streams.input);
  Run run(options, streams, names, options.inputs.size(), bytes_total);
  return options.per_line ? run.scan_lines() : run.scan_files();
}

int scan_main(std::span<const std::string_view> args, const Streams& streams,
              unsigned default_jobs) noexcept {
  try {
    const auto options = parse_options(args, default_jobs);
    if (!options) {
      std::string text(PROGRAM);
      text += ": ";
      text += options.error();
      text += "\n";
      text += usage_text();
      write_stream(streams.errors, text);
      return ESITO_USO;
    }
    if (options->help) {
      write_stream(streams.output, usage_text());
      return ESITO_OK;
    }
    std::shared_ptr<const nomi::RiconoscitoreNomi> names;
    if (options->full) {
      auto loaded = nomi::RiconoscitoreNomi::carica(options->vocabularies);
      if (!loaded) {
        write_stream(streams.errors, std::string(PROGRAM) + ": " + loaded.error() + "\n");
        return ESITO_USO;
      }
      names = std::move(*loaded);
    }
    return run_scan(*options, streams, names.get());
  } catch (...) {
    std::string text(PROGRAM);
    text += ": ";
    text += reason_for_current_exception();
    text += '\n';
    write_stream(streams.errors, text);
    return ESITO_ERRORE_FILE;
  }
}

}  // namespace karvelon::scan
