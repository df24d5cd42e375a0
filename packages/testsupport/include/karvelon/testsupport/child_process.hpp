// A program run as a child process for a test: started with pipes (or a file,
// or a pseudo-terminal) on its standard streams, either driven to its end by
// `run_child` or kept running by the test through `Child`.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "karvelon/io/descriptor.hpp"

namespace karvelon::testsupport {

struct ChildSetup {
  std::vector<std::string> args{};  // args[0] is the program's path
  // "NAME=value" entries; when not given, the test's own environment.
  std::optional<std::vector<std::string>> environment{};
  std::string directory{};            // working directory, when set
  std::string output_file{};          // when set, standard output goes there
  bool errors_on_terminal = false;    // standard error is a pseudo-terminal
  // Run in the child just before the program starts (limits, identity); it
  // must only make system calls.
  std::function<void()> in_child{};
};

// A started program. Its standard input, output and error are the ends
// below (output is empty when it goes to a file). The program starts with
// the default broken-pipe action and none of the test's other descriptors;
// it is killed and reaped if still running when the Child goes away.
class Child {
 public:
  // Fails with a message when a pipe or the process cannot be made (a
  // program that cannot be executed ends with status 127).
  static std::expected<Child, std::string> start(const ChildSetup& setup);

  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  io::Descriptor input, output, errors;

  // Waits for the program's end: exit status, or 128 + signal number.
  int wait();
  // The status once the program has ended by itself, waiting at most `time`.
  std::optional<int> wait_for(std::chrono::milliseconds time);
  // Whether the program has been seen to end by exit (not by a signal).
  bool exited() const;
  void kill();

 private:
  Child() = default;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct ChildOptions {
  std::string input{};  // written to the child's standard input
  // Standard input stays open this long after `input` is written, so that
  // the child is still running then.
  std::chrono::milliseconds hold_input_open{0};
  bool close_output_first = false;  // our end of its standard output closed before anything is written
  bool errors_on_terminal = false;  // standard error is a pseudo-terminal
  std::string output_file{};        // when set, standard output goes there
  std::string directory{};          // working directory, when set
  std::chrono::milliseconds time_limit{120000};  // a guard against a hang, not a speed check
};

struct ChildResult {
  int status = -1;               // exit status, or 128 + signal number
  bool exited = false;           // ended by exit, not by a signal
  bool timed_out = false;        // killed at the time limit
  std::string out{};             // what it wrote on standard output
  std::string err{};             // and on standard error
  std::size_t input_taken = 0;   // input bytes it took before closing its input
};

// Runs `args` (args[0] is the program's path) to its end. Fails the calling
// test when the child cannot be started or passes the time limit.
ChildResult run_child(const std::vector<std::string>& args, const ChildOptions& options = {});

}  // namespace karvelon::testsupport
