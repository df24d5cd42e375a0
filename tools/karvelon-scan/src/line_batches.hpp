// Lines of one input for --per-line. A line ends at a line feed, which is not
// part of it; nothing else ends or is removed from a line (a carriage return
// stays). A final line feed ends the last line and starts no empty one, and
// an empty input has no lines. Lines are grouped into batches of whole lines
// so that several threads can scan one input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace karvelon::scan {

struct LineBatch {
  std::size_t begin = 0;         // byte offset of the batch's first line
  std::size_t end = 0;           // one past its last line's line feed (or the input's end)
  std::uint64_t first_line = 1;  // 1-based number of its first line
};

// Consecutive batches covering `text`, each closed after the line that brings
// it to at least `target_bytes` bytes.
std::vector<LineBatch> split_into_batches(std::string_view text, std::size_t target_bytes);

// Calls visit(line_number, line) for every line of text[batch.begin, batch.end).
template <class Visit>
void for_each_line(std::string_view text, const LineBatch& batch, Visit&& visit) {
  std::size_t pos = batch.begin;
  std::uint64_t number = batch.first_line;
  while (pos < batch.end) {
    const std::size_t feed = text.find('\n', pos);
    const std::size_t line_end = (feed == std::string_view::npos || feed >= batch.end) ? batch.end : feed;
    visit(number, text.substr(pos, line_end - pos));
    ++number;
    pos = line_end == batch.end ? batch.end : line_end + 1;
  }
}

}  // namespace karvelon::scan
