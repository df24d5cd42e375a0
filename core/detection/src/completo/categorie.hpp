// The categories the full profile adds to the codes of the default scan,
// each a rule of its own, and how their lists join the profile's pool.
#pragma once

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

namespace karvelon::detection::completo {

// Where each rule may find something, from one pass over the text's words:
// increasing offsets, the rules' own quick looks. Given `parole`, the same
// pass gathers its runs of 11 bytes or more (raccogli_parola_lunga), so that
// the profile walks the words once.
struct Posti {
  explicit Posti(text::ValidUtf8 testo, ParoleLunghe* parole = nullptr);
  std::vector<std::size_t> indirizzo, data_nascita, maiuscole, targa, tessera, ip;
};


}  // namespace karvelon::detection::completo
