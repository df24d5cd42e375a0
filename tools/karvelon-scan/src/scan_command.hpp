// The karvelon-scan program as a function of its arguments and streams.
#pragma once

#include <span>
#include <string_view>

#include "karvelon/detection/profilo_completo.hpp"
#include "options.hpp"

namespace karvelon::scan {

struct Streams {
  int input = 0;    // read for "-"
  int output = 1;   // result lines
  int errors = 2;   // per-file errors, usage, progress
  bool show_progress = false;  // `errors` is a terminal
};

// Exit statuses.
inline constexpr int ESITO_OK = 0;
inline constexpr int ESITO_ERRORE_FILE = 1;  // an input failed (or the output did)
inline constexpr int ESITO_USO = 2;           // also an unusable --vocabulary file
inline constexpr int ESITO_TROVATO = 3;      // --fail-on-findings and something found

// Scans the inputs the options name and prints the result lines in input
// order; returns the exit status. Throws only when memory runs out outside
// the scan of one input.
// With options.full every text goes through the full profile with `names`
// (which may be null); otherwise through scan_da_scansione.
int run_scan(const Options& options, const Streams& streams,
             const detection::Riconoscitore* names = nullptr);

// The whole program: reads the arguments (those after the program name),
// prints the usage text for --help or a usage error, loads the name
// recogniser for --full (status 2 with its message when a vocabulary cannot
// be used), runs the scan. Never throws.
int scan_main(std::span<const std::string_view> args, const Streams& streams,
              unsigned default_jobs) noexcept;

}  // namespace karvelon::scan
