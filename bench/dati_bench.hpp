// The benchmarks' data: where it lies, reading a file whole, and cutting a
// text into documents on character boundaries.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace karvelon::bench {

// $KARVELON_BENCH_DATA, or bench/data beside this file (made by
// bench/prepare_data.sh).
inline std::filesystem::path cartella_dati() {
  if (const char* env = std::getenv("KARVELON_BENCH_DATA"); env != nullptr && *env != '\0') return env;
  return std::filesystem::path(__FILE__).parent_path() / "data";
}

// The whole file; empty when it cannot be read.
inline std::string leggi(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Pieces of about `misura` bytes, cut on character boundaries.
inline std::vector<std::string_view> documenti(std::string_view testo, std::size_t misura) {
  std::vector<std::string_view> out;
  std::size_t inizio = 0;
  while (inizio < testo.size()) {
    std::size_t fine = std::min(testo.size(), inizio + misura);
    while (fine < testo.size() && fine > inizio && (static_cast<unsigned char>(testo[fine]) & 0xC0) == 0x80) --fine;
    out.push_back(testo.substr(inizio, fine - inizio));
    inizio = fine;
  }
  return out;
}

}  // namespace karvelon::bench
