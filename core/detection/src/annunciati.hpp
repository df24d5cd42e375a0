// The label search for codici fiscali in recognised text: the labels and the
// separators it reads past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "karvelon/text/regex.hpp"

namespace karvelon::detection {

// The 86 labels that announce a codice fiscale, lower-case ASCII, longest
// first, labels of one length in byte order.
const std::vector<std::string>& ETICHETTE();

// Between a label and its code (at most 6): tab, line feed, carriage return,
// space, quotation mark, hyphen-minus, full stop, colon, equals sign,
// no-break space, », en dash.
bool separatore_iniziale(char32_t c);

// Inside a code (at most 4): the same without line feed and carriage return.
bool separatore_interno(char32_t c);

// Whether the bytes after a "c" at byte s can go on as a label: every
// label's second byte is "o", "f", a space or a dot, and after "co" comes "d"
// (a test checks this over the whole list). Most free "c" in prose begin
// words such as "che", "con" or "come", and are passed over here without a
// walk of the labels.
inline bool seguito_come_etichetta(const unsigned char* p, std::size_t n, std::size_t s) {
  if (s + 1 >= n) return false;
  // With the case bit set a space stays a space and a dot a dot; the control
  // bytes that join them only let more through.
  const unsigned char b = p[s + 1] | 0x20;
  if (b == 'f' || b == ' ' || b == '.') return true;
  return b == 'o' && s + 2 < n && (p[s + 2] | 0x20) == 'd';
}

// The label search fed the places where a label can begin: every "c" or "C"
// that follows no ASCII letter or digit and passes seguito_come_etichetta,
// left to right. spans_annunciati finds them on its own; the shared pass over
// the text finds them from its byte masks.
class RicercaEtichette {
 public:
  explicit RicercaEtichette(std::string_view testo);
  void c_libera(std::size_t s);
  // The codes' spans in the order of a search label by label (what
  // spans_annunciati returns).
  std::vector<text::Match> spans();

 private:
  std::string_view testo_;
  std::vector<std::vector<text::Match>> annunciati_;  // per label, left to right
  std::size_t ultimo_inizio_ = SIZE_MAX;              // the last code start read, and its reading
  std::optional<text::Match> ultimo_codice_;
};

}  // namespace karvelon::detection
