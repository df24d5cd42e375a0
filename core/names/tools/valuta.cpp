// Runs the person-name recogniser over a JSON-lines file of texts
// ({"id": ..., "text": ...} a line) and writes one line per text with the
// spans found: {"id": ..., "persons": [[start, end], ...]} (UTF-8 byte
// offsets), the form the development set's scorer reads.
//
//   karvelon_names_eval TEXTS.jsonl > SYSTEM.jsonl [--vocabulary FILE]...
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "karvelon/json/reader.hpp"
#include "karvelon/names/riconoscitore_nomi.hpp"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "uso: karvelon_names_eval TESTI.jsonl [--vocabulary FILE]...\n";
    return 2;
  }
  std::vector<std::string> vocabolari;
  for (int i = 2; i + 1 < argc; i += 2) vocabolari.emplace_back(argv[i + 1]);
  auto r = karvelon::names::RiconoscitoreNomi::carica(vocabolari);
  if (!r) {
    std::cerr << r.error() << "\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "non riesco a leggere " << argv[1] << "\n";
    return 2;
  }
  std::string riga;
  std::size_t byte = 0;
  std::chrono::nanoseconds tempo{0};
  karvelon::shared_types::Entities trovati;
  while (std::getline(in, riga)) {
    auto v = karvelon::json::parse(riga);
    if (!v || !v->is_object()) continue;
    std::string id, testo;
    for (const auto& m : v->members) {
      if (m.key == "id") id = m.value.text;
      if (m.key == "text") testo = m.value.text;
    }
    trovati.clear();
    const auto t0 = std::chrono::steady_clock::now();
    (*r)->trova(testo, trovati);
    tempo += std::chrono::steady_clock::now() - t0;
    byte += testo.size();
    std::string out = "{\"id\": \"";
    for (char c : id) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += "\", \"persons\": [";
    for (std::size_t k = 0; k < trovati.size(); ++k) {
      if (k) out += ", ";
      out += "[" + std::to_string(trovati[k].start) + ", " + std::to_string(trovati[k].end) + "]";
    }
    out += "]}\n";
    std::fputs(out.c_str(), stdout);
  }
  std::cerr << byte << " byte in " << std::chrono::duration<double, std::milli>(tempo).count() << " ms\n";
  return 0;
}
