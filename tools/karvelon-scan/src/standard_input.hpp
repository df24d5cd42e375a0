// Standard input, read whole the first time any thread asks for it and then
// shared: every "-" among the inputs stands for the same text.
#pragma once

#include <expected>
#include <mutex>
#include <string>
#include <string_view>

namespace karvelon::scan {

class StandardInput {
 public:
  explicit StandardInput(int fd) : fd_(fd) {}
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;

  // Thread-safe. The bytes stay valid as long as this object lives; on
  // failure the text is the reason in Italian.
  std::expected<std::string_view, std::string> bytes();

 private:
  int fd_;
  std::once_flag once_;
  std::expected<std::string, std::string> content_;
};

}  // namespace karvelon::scan
