// Writes generated documents as JSON lines, one document a line:
//   {"kind":"fattura","text":"…","gold":[[start,end,"Iban"],…]}
// with byte offsets into the UTF-8 text.
//
//   build/bin/genera_documenti --seed 7 --count 1000 --noise 0.02 > documenti.jsonl
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "documenti.hpp"

namespace {

void json_stringa(std::string& out, std::string_view s) {
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char b[8];
          std::snprintf(b, sizeof b, "\\u%04x", c);
          out += b;
        } else {
          // Bytes from 0x20 up, UTF-8 continuation bytes included, pass through unchanged, so
          // multibyte letters stay valid UTF-8.
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

int uso() {
  std::cerr << "use: genera_documenti [--seed N] [--count N] [--noise RATE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t seme = 1;
  std::size_t quanti = 100;
  double rumore = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    // Every flag takes a value, so a flag in last position, like an unknown flag, prints usage and
    // exits with status 2.
    if (i + 1 >= argc) return uso();
    if (a == "--seed") seme = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--count") quanti = std::strtoull(argv[++i], nullptr, 10);
    else if (a == "--noise") rumore = std::strtod(argv[++i], nullptr);
    else return uso();
  }
  std::string riga;
  for (std::size_t i = 0; i < quanti; ++i) {
    karvelon::bench::Documento d = karvelon::bench::genera(seme, i);
    // Each document gets its own noise stream from seed and index, e.g. seed 7, index 3 gives
    // 7000024; a rate of 0 leaves the generated text as it is.
    if (rumore > 0) d = karvelon::bench::con_rumore(d, rumore, seme * 1000003 + i);
    // The line buffer is reused across documents, and clearing it keeps its capacity.
    riga.clear();
    riga += "{\"kind\":";
    json_stringa(riga, karvelon::bench::nome_tipo(d.tipo));
    riga += ",\"text\":";
    json_stringa(riga, d.testo);
    riga += ",\"gold\":[";
    for (std::size_t k = 0; k < d.oro.size(); ++k) {
      if (k > 0) riga += ',';
      // Start and end are byte offsets into the unescaped text, not into the escaped JSON string.
      riga += '[' + std::to_string(d.oro[k].start) + ',' + std::to_string(d.oro[k].end) + ',';
      json_stringa(riga, karvelon::shared_types::nome_stampato(d.oro[k].categoria));
      riga += ']';
    }
    riga += "]}\n";
    std::fwrite(riga.data(), 1, riga.size(), stdout);
  }
  return 0;
}
