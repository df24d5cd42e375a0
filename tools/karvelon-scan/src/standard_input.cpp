/*
 * Reads the descriptor whole on the first call only; later calls, from any thread, return views of
 * that text or its error.
 */
#include "standard_input.hpp"

#include "input_text.hpp"

namespace karvelon::scan {

std::expected<std::string_view, std::string> StandardInput::bytes() {
  std::call_once(once_, [this] { content_ = read_to_end(fd_); });
  if (!content_) return std::unexpected(content_.error());
  return std::string_view(*content_);
}

}  // namespace karvelon::scan
