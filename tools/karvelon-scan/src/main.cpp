// karvelon-scan: prints the personal data that the detector finds in files.
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <thread>
#include <vector>

#include "karvelon/detection/memoria.hpp"
#include "scan_command.hpp"
#include "karvelon/version/version.hpp"

int main(int argc, char** argv) {
  if (karvelon::version::print_if_asked(argc, argv, "karvelon-scan")) return 0;
  karvelon::detection::conserva_memoria_tra_scansioni();
  try {
    // Skips the program name; with argc 0 both ends are argv, giving no arguments.
    const std::vector<std::string_view> args(argv + std::min(argc, 1), argv + argc);
    karvelon::scan::Streams streams;
    // Progress is shown only when the error stream is a terminal.
    streams.show_progress = ::isatty(streams.errors) == 1;
    // hardware_concurrency may return 0, so at least one job is assumed.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return karvelon::scan::scan_main(args, streams, cores);
  } catch (...) {
    return karvelon::scan::ESITO_ERRORE_FILE;
  }
}
