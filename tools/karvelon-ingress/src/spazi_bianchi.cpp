/*
 * Trims Unicode white space from the ends of a UTF-8 view, one decoded character at a time.
 * senza_spazi trims the tail first, then the head, and returns a narrower view of the same bytes.
 */
#include "spazi_bianchi.hpp"

#include <cstddef>

#include "karvelon/text/unicode.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::ingress {

std::string_view senza_spazi_finali(std::string_view testo) {
  while (!testo.empty()) {
    const std::size_t inizio = text::previous_character_start(testo, testo.size());
    std::size_t lunghezza = 0;
    const char32_t c = text::decode_or_replacement(testo, inizio, lunghezza);
    // The character found must end exactly at the view's end and be white space. A cut or invalid
    // sequence fails this, so trimming stops there.
    if (inizio + lunghezza != testo.size() || !text::is_white_space(c)) break;
    testo = testo.substr(0, inizio);
  }
  return testo;
}

std::string_view senza_spazi(std::string_view testo) {
  testo = senza_spazi_finali(testo);
  while (!testo.empty()) {
    std::size_t lunghezza = 0;
    if (!text::is_white_space(text::decode_or_replacement(testo, 0, lunghezza))) break;
    testo.remove_prefix(lunghezza);
  }
  return testo;
}

}  // namespace karvelon::ingress
