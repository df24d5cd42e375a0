// Splits the bridge's input into request lines, piece by piece as it is
// read, and sorts each finished line for the loop:
//  - the line feed ends a line; when it does, one carriage return before it
//    is removed as well (a last line without a line feed keeps its bytes);
//  - a line that is not valid UTF-8 ends the service;
//  - a blank line (only White_Space characters, or nothing) gets no answer;
//  - a line longer than LIMITE_CONSERVATO bytes is not kept: the rest of it
//    is read and examined (UTF-8, blank) without being stored, so memory
//    stays bounded whatever the client sends.
// A line that lies whole in one piece is examined and handed over where it
// lies, without a copy; only a line that spans pieces is gathered.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "karvelon/bridge/instradamento.hpp"
#include "karvelon/text/unicode.hpp"
#include "karvelon/text/utf8.hpp"

namespace karvelon::bridge {

// The White_Space property the blank test uses.
using text::is_white_space;

// Follows whether everything fed so far is White_Space. What is fed must be
// UTF-8 so far (the validator has accepted it); characters may be split
// across pieces.
class EsameSpazi {
 public:
  void feed(std::string_view bytes);
  // True when every complete character fed was White_Space and none is
  // left unfinished.
  bool blank() const { return blank_ && iniziati_ == 0; }

 private:
  bool blank_ = true;
  std::array<char, 4> iniziato_{};  // the bytes of a character cut by the piece's end
  std::size_t iniziati_ = 0;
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
    // Only for Richiesta; valid until the next call and while the piece it
    // ended in is.
    text::ValidUtf8 testo;
  };

  // Takes bytes from `pezzo` up to and including its first line feed (all of
  // it when there is none) and returns how many it took; `riga` is set when
  // a line ended. A line that lay whole in `pezzo` is a view into it.
  std::size_t consuma(std::string_view pezzo, std::optional<Riga>& riga);

  // End of input: the last line, when bytes were read after the last line
  // feed.
  std::optional<Riga> fine();

 private:
  static Riga esamina(std::string_view riga);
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
