// The categories the full profile adds to the codes of the default scan,
// each a rule of its own, and how their lists join the profile's pool.
#pragma once

#include <array>
#include <cstddef>
#include <iterator>
#include <vector>
#include <utility>

#include "completo/ancore.hpp"
#include "completo/carta_identita.hpp"
#include "completo/data_nascita.hpp"
#include "completo/indirizzo.hpp"
#include "completo/indirizzo_ip.hpp"
#include "completo/targa.hpp"
#include "completo/tessera_sanitaria.hpp"
#include "karvelon/shared_types/detected_entity.hpp"
#include "karvelon/text/block_steps.hpp"

namespace karvelon::detection::completo {

// The widths at which the walk below classifies the text's blocks: the
// text package's three, and sixty-four bytes in one step (AVX-512 BW) where
// the processor has it. Every width gives the same places.
enum class PassoPosti { ByteByByte, Sixteen, ThirtyTwo, SixtyFour };
inline constexpr std::array<PassoPosti, 4> TUTTI_I_PASSI = {PassoPosti::ByteByByte, PassoPosti::Sixteen,
                                                            PassoPosti::ThirtyTwo, PassoPosti::SixtyFour};
// Whether this processor (and this build) has the width; the widest it has.
bool passo_disponibile(PassoPosti passo);
PassoPosti passo_piu_largo();

// Where each rule may find something, from one pass over the text's word
// starts: increasing offsets, the rules' own quick looks. The pass walks the
// text 64 bytes at a time and looks only at the starts of words that open
// with an ASCII letter or digit (no rule begins otherwise), answering the
// quick looks at the bytes nearby from the block's masks. Given `parole`,
// the runs of 11 bytes or more are gathered too (raccogli_parola_lunga),
// and the same walk gathers the runs of digits (raccogli_cifre) and the
// places where a label announcing a codice fiscale may begin (c_libere).
struct Posti {
  // The blocks are classified at `passo` bytes a step (the widest the
  // processor has unless asked; every width gives the same places).
  explicit Posti(text::ValidUtf8 testo, ParoleLunghe* parole = nullptr, PassoPosti passo = passo_piu_largo());
  Posti(text::ValidUtf8 testo, ParoleLunghe* parole, text::BlockSteps passo);
  // The same places from a walk that hands every word to the rules' quick
  // looks (its reference form, which the tests compare it with); given
  // `parole`, the long runs and the runs of digits, each from their own walk.
  static Posti parola_per_parola(text::ValidUtf8 testo, ParoleLunghe* parole = nullptr);
  std::vector<std::size_t> indirizzo, data_nascita, maiuscole, targa, tessera, ip;

 private:
  Posti() = default;
};


}  // namespace karvelon::detection::completo
