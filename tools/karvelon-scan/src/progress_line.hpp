// The progress line shown on a terminal while a long scan runs: files done
// of all, megabytes (10^6 bytes) done of all, and throughput. It appears
// once the work has run for a second, is redrawn in place ('\r') at most ten
// times a second and is erased at the end.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace karvelon::scan {

struct ProgressFigures {
  std::uint64_t files_done = 0;
  std::uint64_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  double seconds = 0;  // since the work began
};

// "karvelon-scan: 3/10 file, 12.3/45.6 MB, 7.8 MB/s" (no '\r', no line feed).
std::string progress_text(const ProgressFigures& figures);

class ProgressLine {
 public:
  // Draws on `fd` only when `enabled` (standard error is a terminal).
  ProgressLine(int fd, bool enabled, std::uint64_t files_total, std::uint64_t bytes_total);
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Any thread: record work done.
  void add_bytes(std::uint64_t bytes) { bytes_done_.fetch_add(bytes, std::memory_order_relaxed); }
  void add_file() { files_done_.fetch_add(1, std::memory_order_relaxed); }

  // Drawing thread only: redraw when due.
  void tick();
  // Drawing thread only: erase the line if it is shown (before writing
  // anything else on the same terminal, and at the end).
  void clear();

 private:
  using Clock = std::chrono::steady_clock;

  int fd_;
  bool enabled_;
  std::uint64_t files_total_;
  std::uint64_t bytes_total_;
  std::atomic<std::uint64_t> files_done_{0};
  std::atomic<std::uint64_t> bytes_done_{0};
  Clock::time_point started_ = Clock::now();
  Clock::time_point last_draw_{};
  bool drawn_ = false;     // ever drawn: the pace is then 10 per second
  bool showing_ = false;   // the line is on the terminal now
};

}  // namespace karvelon::scan
