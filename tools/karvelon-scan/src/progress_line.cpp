/*
 * Builds the progress text from a snapshot of the counters and writes it over the current terminal
 * line. tick throttles drawing: nothing in the first second, then at most once per REDRAW_EVERY.
 * clear erases the line only when tick has put it there.
 */
#include "progress_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "karvelon/io/whole.hpp"

namespace karvelon::scan {

namespace {

constexpr auto FIRST_DRAW_AFTER = std::chrono::seconds(1);
constexpr auto REDRAW_EVERY = std::chrono::milliseconds(100);
constexpr std::string_view ERASE_LINE = "\r\x1b[K";

// A progress display that cannot be written is not shown.
void write_all(int fd, std::string_view bytes) { (void)io::write_all(fd, bytes); }

}  // namespace

std::string progress_text(const ProgressFigures& f) {
  const double mb_done = static_cast<double>(f.bytes_done) / 1e6;
  // The total is raised to at least the bytes done, so the megabytes shown as done never exceed
  // the total.
  const double mb_total = static_cast<double>(std::max(f.bytes_total, f.bytes_done)) / 1e6;
  // No time elapsed gives a rate of zero rather than a division by zero.
  const double rate = f.seconds > 0 ? mb_done / f.seconds : 0.0;
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "karvelon-scan: %llu/%llu file, %.1f/%.1f MB, %.1f MB/s",
                static_cast<unsigned long long>(f.files_done),
                static_cast<unsigned long long>(f.files_total), mb_done, mb_total, rate);
  return buffer;
}

ProgressLine::ProgressLine(int fd, bool enabled, std::uint64_t files_total,
                           std::uint64_t bytes_total)
    : fd_(fd), enabled_(enabled), files_total_(files_total), bytes_total_(bytes_total) {}

void ProgressLine::tick() {
  if (!enabled_) return;
  const auto now = Clock::now();
  if (now - started_ < FIRST_DRAW_AFTER) return;
  // Before the first draw only the one-second delay applies.
  if (drawn_ && now - last_draw_ < REDRAW_EVERY) return;
  ProgressFigures figures;
  figures.files_done = files_done_.load(std::memory_order_relaxed);
  figures.files_total = files_total_;
  figures.bytes_done = bytes_done_.load(std::memory_order_relaxed);
  figures.bytes_total = bytes_total_;
  figures.seconds = std::chrono::duration<double>(now - started_).count();
  // Carriage return and erase-to-end come first, so a shorter text leaves no stale characters from
  // the previous one.
  std::string line(ERASE_LINE);
  line += progress_text(figures);
  write_all(fd_, line);
  drawn_ = true;
  showing_ = true;
  last_draw_ = now;
}

void ProgressLine::clear() {
  if (!showing_) return;
  write_all(fd_, ERASE_LINE);
  showing_ = false;
}

}  // namespace karvelon::scan
