/*
 * Returns the version from the KARVELON_VERSION macro, which must be defined at compile time, and
 * prints it for a lone --version argument.
 */
#include "karvelon/version/version.hpp"

#include <cstdio>
#include <string>

namespace karvelon::version {

std::string_view number() { return KARVELON_VERSION; }

bool print_if_asked(int argc, const char* const* argv, std::string_view program) {
  // argc is tested first, so argv[1] is read only when it exists; any other argument count or
  // spelling returns false without output.
  if (argc != 2 || std::string_view(argv[1]) != "--version") return false;
  std::string line(program);
  line += ' ';
  line += number();
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  return true;
}

}  // namespace karvelon::version
