// The one assertion of the fuzz targets: a broken invariant ends the process
// with a message, which libFuzzer reports with the input that broke it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace karvelon::fuzz {

inline void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline bool on_boundary(std::string_view testo, std::size_t pos) {
  return pos == testo.size() || (static_cast<unsigned char>(testo[pos]) & 0xC0) != 0x80;
}

// A finding of a list in text order: its span inside the text, on character
// boundaries, after the end of the one before (`fine_precedente`, updated),
// and its text the slice itself.
template <class Entity>
void check_span(std::string_view testo, const Entity& e, std::uint64_t& fine_precedente) {
  check(e.start < e.end && e.end <= testo.size(), "span inside the text");
  check(on_boundary(testo, e.start) && on_boundary(testo, e.end), "span on character boundaries");
  check(e.start >= fine_precedente, "spans disjoint and increasing");
  fine_precedente = e.end;
  check(e.text == testo.substr(e.start, e.end - e.start), "text equals the slice");
}

}  // namespace karvelon::fuzz
