// The categories the full profile adds to the codes of the default scan,
// each a rule of its own, and how their lists join the profile's pool.
#pragma once

#include <iterator>
#include <utility>

#include "completo/carta_identita.hpp"
#include "completo/data_nascita.hpp"
#include "completo/indirizzo.hpp"
#include "completo/indirizzo_ip.hpp"
#include "completo/targa.hpp"
#include "completo/tessera_sanitaria.hpp"
#include "karvelon/shared_types/detected_entity.hpp"

namespace karvelon::detection::completo {

// Moves a rule's whole list, in its order, to the end of the pool.
inline void accoda(Entities& pool, Entities&& lista) {
  pool.insert(pool.end(), std::make_move_iterator(lista.begin()), std::make_move_iterator(lista.end()));
}

}  // namespace karvelon::detection::completo
