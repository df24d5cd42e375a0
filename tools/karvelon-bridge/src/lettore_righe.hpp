// Splits the bridge's input into request lines, piece by piece as it is
// read, and sorts each finished line for the loop:
//  - the line feed ends a line; when it does, one carriage return before it
//    is removed as well (a last line without a line feed keeps its bytes);
//  - a line that is not valid UTF-8 ends the service;
//  - a blank line (only White_Space characters, or nothing) gets no answer;
//  - a line longer than LIMITE_CONSERVATO bytes is not kept: the rest of it
//    is read and examined (UTF-8, blank) without being stored, so memory
//    stays bounded whatever the client sends.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::bridge {

// Whether `c` has the Unicode White_Space property.
constexpr bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Follows, byte by byte, whether everything fed so far is White_Space.
// Characters may be split across pieces.
class EsameSpazi {
 public:
  void feed(std::string_view bytes);
  // True when every complete character fed was White_Space and none is
  // left unfinished.
  bool blank() const { return blank_ && pending_ == 0; }

 private:
  bool blank_ = true;
  int pending_ = 0;  // continuation bytes still expected
  char32_t code_ = 0;
};

class LettoreRighe {
 public:
  // A line of this many bytes (line feed excluded, carriage return included)
  // is still kept whole; one byte more and it is over the request limit
  // even after a carriage return is removed.
  static constexpr std::size_t LIMITE_CONSERVATO = instradamento::LIMITE_RICHIESTA + 1;

  enum class Genere {
    Richiesta,     // a line to hand to the router: `testo`
    Vuota,         // blank: no answer
    TroppoGrande,  // longer than LIMITE_CONSERVATO and not blank
    NonUtf8,       // not valid UTF-8: the service ends
  };

  struct Riga {
    Genere genere;
    std::string_view testo;  // only for Richiesta; valid until the next call
  };

  // Takes bytes from `pezzo` up to and including its first line feed (all of
  // it when there is none) and returns how many it took; `riga` is set when
  // a line ended.
  std::size_t consuma(std::string_view pezzo, std::optional<Riga>& riga);

  // End of input: the last line, when bytes were read after the last line
  // feed.
  std::optional<Riga> fine();

 private:
  void aggiungi(std::string_view parte);
  Riga chiudi(bool con_line_feed);
  void ricomincia();

  std::string riga_;
  bool iniziata_ = false;     // bytes read since the last line end
  bool oltre_limite_ = false; // more than LIMITE_CONSERVATO bytes: not kept
  bool da_ricominciare_ = false;
  text::Utf8Validator utf8_;
  EsameSpazi spazi_;
};

}  // namespace karvelon::bridge
