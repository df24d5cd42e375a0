// How many connections fit in the descriptors the process may open: the soft
// limit is raised to the hard one at start, and the bounds are lowered to
// what is left after the descriptors already open.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "limiti.hpp"

namespace karvelon::ingress {

// Raises the soft RLIMIT_NOFILE to the hard limit; returns the soft limit in
// force afterwards (nothing when it cannot be read or is unlimited).
std::optional<std::size_t> alza_limite_descrittori();

// Descriptors open in the process now.
std::size_t descrittori_aperti();

// Descriptors kept aside for everything that is not a connection.
inline constexpr std::size_t DESCRITTORI_DI_RISERVA = 16;

struct Ripartizione {
  std::size_t posti = 0;     // connections served at once (at least 1)
  std::size_t in_attesa = 0;  // connections held while their head arrives
};

// Fits the two bounds in `disponibili` descriptors: a served connection takes
// `per_posto`, one whose head is awaited takes one. When both do not fit, a
// quarter of the descriptors is kept for waiting heads, the rest goes to
// places, and what the places leave to waiting heads.
Ripartizione ripartisci_descrittori(std::size_t disponibili, std::size_t per_posto, std::size_t max_posti,
                                    std::size_t max_in_attesa);

// The lines for standard error that tell which bounds were lowered, empty
// when none was.
std::string avviso_limiti_ridotti(std::size_t limite_descrittori, const Ripartizione& voluta,
                                  const Ripartizione& data);

}  // namespace karvelon::ingress
