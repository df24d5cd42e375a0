#include "scan_command.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>

#include "karvelon/detection/profilo_completo.hpp"
#include "karvelon/detection/reperto.hpp"
#include "karvelon/detection/scan.hpp"
#include "karvelon/io/error_text.hpp"
#include "karvelon/io/whole.hpp"
#include "karvelon/names/riconoscitore_nomi.hpp"
#include "heap_pages.hpp"
#include "input_text.hpp"
#include "line_batches.hpp"
#include "ordered_runner.hpp"
#include "output_sink.hpp"
#include "progress_line.hpp"
#include "result_lines.hpp"
#include "standard_input.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::scan {

namespace {

constexpr std::string_view PROGRAM = "karvelon-scan";
constexpr std::string_view NOT_UTF8 = "il contenuto non è UTF-8";
// Lines of one --per-line input are handed to the workers in groups of
// about this many bytes.
constexpr std::size_t LINE_BATCH_BYTES = 256 * 1024;
// From this size on, a file scanned on the calling thread has the main heap
// grown in huge pages first (heap_pages.hpp).
constexpr std::size_t LARGE_FILE_BYTES = std::size_t{4} << 20;
constexpr std::size_t HUGE_HEAP_BYTES = std::size_t{30} << 20;

// What cannot be written is not retried: the exit status tells.
void write_stream(int fd, std::string_view bytes) { (void)io::write_all(fd, bytes); }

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

// What scanning a group of consecutive inputs produced: the lines of all of
// them in one string, and where each input that failed would have had its
// lines.
struct GroupOutcome {
  struct Failure {
    std::size_t input;     // index among the run's inputs
    std::size_t position;  // bytes of `lines` that come before its diagnostic
    std::string reason;
  };
  std::string lines;
  std::vector<Failure> failures;
  bool found = false;
};

// Strings that groups' lines are written into, kept between groups so that
// a run of many files allocates (and faults in) that memory once.
class StringPool {
 public:
  std::string take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return {};
    std::string s = std::move(free_.back());
    free_.pop_back();
    return s;
  }
  void give_back(std::string&& s) noexcept {
    // Strings grown for a large file are let go rather than kept: what the
    // pool holds then stays below a megabyte per group in flight.
    if (s.capacity() > KEPT_CAPACITY) return;
    s.clear();
    try {
      std::lock_guard lock(mutex_);
      free_.push_back(std::move(s));
    } catch (...) {
      // Not kept.
    }
  }

 private:
  static constexpr std::size_t KEPT_CAPACITY = std::size_t{1} << 20;
  std::mutex mutex_;
  std::vector<std::string> free_;
};

// The read buffers of a run: each piece of work borrows one for as long as it
// needs the text, so that there are never more than there are workers, and
// each is filled file after file.
class BufferPool {
 public:
  class Lease {
   public:
    Lease(BufferPool& pool, std::unique_ptr<FileBuffer> buffer) : pool_(pool), buffer_(std::move(buffer)) {}
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease() { pool_.give_back(std::move(buffer_)); }
    FileBuffer& buffer() { return *buffer_; }

   private:
    BufferPool& pool_;
    std::unique_ptr<FileBuffer> buffer_;
  };

  Lease borrow() {
    std::unique_ptr<FileBuffer> buffer;
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        buffer = std::move(free_.back());
        free_.pop_back();
      }
    }
    if (!buffer) buffer = std::make_unique<FileBuffer>();
    return Lease(*this, std::move(buffer));
  }

 private:
  void give_back(std::unique_ptr<FileBuffer> buffer) noexcept {
    try {
      std::lock_guard lock(mutex_);
      free_.push_back(std::move(buffer));
    } catch (...) {
      // Not kept: the next piece allocates its own.
    }
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<FileBuffer>> free_;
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
  std::expected<std::string_view, std::string> open(const std::string& input, FileBuffer& buffer);
  shared_types::Entities detect_full(text::ValidUtf8 text) const;
  bool scan_file(const std::string& input, std::string& lines, std::string& failure);
  void append_lines(std::string& lines, const std::string& input,
                    std::span<const detection::Reperto> found, std::string_view bytes);
  bool emit_group(std::size_t first_input, GroupOutcome&& group);
  void report_failure(std::string_view input, std::string_view reason);
  template <class Finding, class Append>
  void append_in_pieces(std::string& lines, std::span<const Finding> findings, Append append);
  RunnerLimits limits(std::size_t pieces) const;
  int finish();

  const Options& options_;
  const detection::Riconoscitore* names_;
  const Streams& streams_;
  StandardInput standard_input_;
  ProgressLine progress_;
  OutputSink output_;
  BufferPool buffers_;
  StringPool strings_;
  bool direct_output_ = false;  // pieces run on the calling thread, which may write
  bool huge_heap_ = false;      // the main heap was grown in huge pages
  bool any_failed_ = false;
  bool any_found_ = false;
};

std::expected<std::string_view, std::string> Run::open(const std::string& input, FileBuffer& buffer) {
  if (input != STANDARD_INPUT) return load_file(input, buffer);
  return standard_input_.bytes();
}

shared_types::Entities Run::detect_full(text::ValidUtf8 text) const { return detection::scan_completo(text, names_); }

// Appends the lines of `input` to `lines` and returns whether anything was
// found; when the input cannot be scanned, `lines` is left as it was and
// `failure` holds the reason.
bool Run::scan_file(const std::string& input, std::string& lines, std::string& failure) {
  const std::size_t before = lines.size();
  bool found_any = false;
  try {
    BufferPool::Lease lease = buffers_.borrow();
    auto text = open(input, lease.buffer());
    if (!text) {
      failure = std::move(text.error());
    } else if (const auto valid = text::ValidUtf8::check(*text); !valid) {
      failure = NOT_UTF8;
      progress_.add_bytes(text->size());
    } else {
      const std::string_view bytes = *text;
      if (direct_output_ && !huge_heap_ && bytes.size() >= LARGE_FILE_BYTES) {
        reserve_heap_in_huge_pages(HUGE_HEAP_BYTES);
        huge_heap_ = true;
      }
      if (options_.full) {
        const shared_types::Entities entities = detect_full(*valid);
        if (options_.summary)
          append_summary_line(lines, input, bytes.size(), entities);
        else
          append_in_pieces(lines, std::span<const shared_types::DetectedEntity>(entities),
                           [&](std::string& out, std::span<const shared_types::DetectedEntity> part) {
                             append_entity_range(out, input, part);
                           });
        found_any = !entities.empty();
      } else {
        const std::vector<detection::Reperto> found = detection::reperti_da_scansione(*valid);
        if (options_.summary)
          append_findings_summary(lines, input, bytes.size(), found);
        else
          append_lines(lines, input, found, bytes);
        found_any = !found.empty();
      }
      progress_.add_bytes(bytes.size());
    }
  } catch (...) {
    // Lines already written out (on the calling thread) stay out; the rest
    // of this input's are dropped.
    lines.resize(std::min(before, lines.size()));
    failure = reason_for_current_exception();
    found_any = false;
  }
  progress_.add_file();
  return found_any;
}

// On the calling thread (where a group is one input) the lines go out in
// pieces of about a megabyte, as they are made; a worker keeps them until
// their turn comes.
constexpr std::size_t PIECE = 1 << 20;
constexpr std::size_t FINDINGS_PER_STEP = 4096;

// `append(lines, part)` for the findings a step at a time.
template <class Finding, class Append>
void Run::append_in_pieces(std::string& lines, std::span<const Finding> findings, Append append) {
  while (!findings.empty()) {
    const std::size_t step = std::min(findings.size(), FINDINGS_PER_STEP);
    append(lines, findings.first(step));
    findings = findings.subspan(step);
    if (direct_output_ && lines.size() >= PIECE) {
      if (!output_.write(lines)) return;
      lines.clear();
    }
  }
}

void Run::append_lines(std::string& lines, const std::string& input,
                       std::span<const detection::Reperto> found, std::string_view bytes) {
  constexpr std::size_t BYTES_PER_LINE = 160;  // a little above the usual line
  lines.reserve(lines.size() +
                std::min(found.size() * BYTES_PER_LINE, PIECE + FINDINGS_PER_STEP * BYTES_PER_LINE));
  append_in_pieces(lines, found, [&](std::string& out, std::span<const detection::Reperto> part) {
    append_finding_lines(out, input, part, bytes);
  });
}

bool Run::emit_group(std::size_t first_input, GroupOutcome&& group) {
  any_found_ = any_found_ || group.found;
  const std::string_view lines = group.lines;
  std::size_t written = 0;
  bool go_on = true;
  for (const GroupOutcome::Failure& failure : group.failures) {
    if (!output_.write(lines.substr(written, failure.position - written))) {
      go_on = false;
      break;
    }
    written = failure.position;
    report_failure(options_.inputs[first_input + failure.input], failure.reason);
  }
  if (go_on) go_on = output_.write(lines.substr(written));
  strings_.give_back(std::move(group.lines));
  return go_on;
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
  limits.on_calling_thread = limits.workers <= 1 && !streams_.show_progress;
  limits.calling_thread_works = !streams_.show_progress;
  return limits;
}

int Run::finish() {
  const bool written = output_.flush();
  progress_.clear();
  if (!written) {
    std::string line(PROGRAM);
    line += ": impossibile scrivere i risultati: ";
    line += io::error_text(output_.error());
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
  // Workers take consecutive files in groups when there are many more files
  // than workers, so that a folder of small files costs one hand-off between
  // threads per group, not per file; a group is at most 16 files and there
  // are still at least 32 groups per worker. A group's lines are written
  // into one string, taken from those of groups already written out. On the
  // calling thread alone every file is its own group: its lines may go out
  // while they are made, and nothing of a later file may come before them.
  const std::size_t jobs = std::max<std::size_t>(1, options_.jobs);
  std::size_t group = std::clamp<std::size_t>(inputs.size() / (jobs * 32), 1, 16);
  RunnerLimits runner = limits((inputs.size() + group - 1) / group);
  if (runner.on_calling_thread) {
    group = 1;
    runner = limits(inputs.size());
  }
  // Every group waiting to be written holds its lines in memory that was
  // fresh when it grew (a page fault per 4 KiB): two groups per job in
  // flight keep the threads busy and fault in half as much as 16 did.
  runner.window = std::max<std::size_t>(4, 2 * jobs);
  const std::size_t groups = (inputs.size() + group - 1) / group;
  direct_output_ = runner.on_calling_thread;
  run_ordered<GroupOutcome>(
      groups, runner,
      [&](std::size_t g) {
        GroupOutcome outcome;
        outcome.lines = strings_.take();
        const std::size_t end = std::min(inputs.size(), (g + 1) * group);
        std::string failure;
        for (std::size_t i = g * group; i < end; ++i) {
          if (scan_file(inputs[i], outcome.lines, failure)) outcome.found = true;
          if (!failure.empty()) {
            outcome.failures.push_back({i - g * group, outcome.lines.size(), std::move(failure)});
            failure.clear();
          }
        }
        return outcome;
      },
      [&](std::size_t g, GroupOutcome&& outcome) { return emit_group(g * group, std::move(outcome)); },
      [&] { progress_.tick(); });
  return finish();
}

int Run::scan_lines() {
  const std::string& input = options_.inputs.front();
  BufferPool::Lease lease = buffers_.borrow();
  auto text = open(input, lease.buffer());
  if (!text) {
    report_failure(input, text.error());
    return finish();
  }
  const std::string_view bytes = *text;
  const auto valid = text::ValidUtf8::check(bytes);
  if (!valid) {
    report_failure(input, NOT_UTF8);
    return finish();
  }
  const std::vector<LineBatch> batches = split_into_batches(bytes, LINE_BATCH_BYTES);
  run_ordered<Outcome>(
      batches.size(), limits(batches.size()),
      [&](std::size_t b) {
        Outcome outcome;
        for_each_line(bytes, batches[b], [&](std::uint64_t number, std::string_view line) {
          const auto from = static_cast<std::size_t>(line.data() - bytes.data());
          const text::ValidUtf8 valid_line = valid->substr(from, from + line.size());
          if (options_.full) {
            const shared_types::Entities entities = detect_full(valid_line);
            append_line_result(outcome.lines, number, entities);
            outcome.found = outcome.found || !entities.empty();
            return;
          }
          const std::vector<detection::Reperto> found = detection::reperti_da_scansione(valid_line);
          append_line_findings(outcome.lines, number, found, line);
          outcome.found = outcome.found || !found.empty();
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
    std::shared_ptr<const names::RiconoscitoreNomi> recogniser;
    if (options->full) {
      auto loaded = names::RiconoscitoreNomi::carica(options->vocabularies);
      if (!loaded) {
        write_stream(streams.errors, std::string(PROGRAM) + ": " + loaded.error() + "\n");
        return ESITO_USO;
      }
      recogniser = std::move(*loaded);
    }
    return run_scan(*options, streams, recogniser.get());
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
