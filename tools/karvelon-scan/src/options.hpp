// The command line of karvelon-scan, read into a plain record.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace karvelon::scan {

// The name standing for standard input among the inputs.
inline constexpr std::string_view STANDARD_INPUT = "-";

struct Options {
  // Inputs in command-line order; {"-"} when none was given.
  std::vector<std::string> inputs;
  bool per_line = false;          // every line of the single input is a text
  bool summary = false;           // one count line per input instead of entities
  bool fail_on_findings = false;  // exit status 3 when anything was found
  bool help = false;              // print the usage text and do nothing else
  unsigned jobs = 1;              // worker threads, at least 1
  bool full = false;              // the full profile with the name recogniser
  std::vector<std::string> vocabularies;  // the recogniser's user files (only with full)
};

// Reads the arguments that follow the program name. Options and inputs may
// be mixed; "--" makes every later argument an input. `default_jobs` stands
// when --jobs is not given. On failure the text says what is wrong, in one
// line for the user (the caller adds the usage text).
std::expected<Options, std::string> parse_options(
    std::span<const std::string_view> args, unsigned default_jobs);

// The usage text, ending with a line feed.
std::string_view usage_text();

}  // namespace karvelon::scan
