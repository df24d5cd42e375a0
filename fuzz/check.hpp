// The one assertion of the fuzz targets: a broken invariant ends the process
// with a message, which libFuzzer reports with the input that broke it.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace karvelon::fuzz {

inline void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace karvelon::fuzz
