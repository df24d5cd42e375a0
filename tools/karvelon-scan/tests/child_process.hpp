// Runs a program as a child process with posix_spawn, feeding its standard
// input and collecting its standard output and error.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace karvelon::scan::testing_support {

struct ChildOptions {
  std::string input;              // written to the child's standard input
  // Standard input stays open this long after `input` is written, so that
  // the child is still running then.
  std::chrono::milliseconds hold_input_open{0};
  bool errors_on_terminal = false;  // standard error is a pseudo-terminal
  std::string output_file;        // when set, standard output goes there
  std::string directory;          // working directory, when set
};

struct ChildResult {
  int status = -1;  // exit status, or 128 + signal number
  std::string out;
  std::string err;
};

// `args[0]` is the program's path. Fails the calling test (and returns a
// status of -1) when the child cannot be started or runs for more than a
// minute.
ChildResult run_child(const std::vector<std::string>& args, const ChildOptions& options = {});

}  // namespace karvelon::scan::testing_support
