/*
 * Walks the text once from line feed to line feed, closing a batch when it reaches the target
 * size; the line count carries across batches so for_each_line can number each batch alone.
 */
#include "line_batches.hpp"

namespace karvelon::scan {

std::vector<LineBatch> split_into_batches(std::string_view text, std::size_t target_bytes) {
  std::vector<LineBatch> batches;
  std::size_t pos = 0;
  std::uint64_t line = 1;
  while (pos < text.size()) {
    LineBatch batch;
    batch.begin = pos;
    batch.first_line = line;
    // The do-while takes at least one whole line per batch, so a target of 0 or a line longer than
    // the target still moves on.
    do {
      const std::size_t feed = text.find('\n', pos);
      pos = feed == std::string_view::npos ? text.size() : feed + 1;
      ++line;
    } while (pos < text.size() && pos - batch.begin < target_bytes);
    batch.end = pos;
    batches.push_back(batch);
  }
  return batches;
}

}  // namespace karvelon::scan
