// The accept loop: every accepted connection is served by `servi` on a thread
// of its own, at most limiti.max_connessioni at once (further connections
// wait in the listen backlog). It never returns.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "karvelon/bridge/motore.hpp"
#include "karvelon/ingress/descrittore.hpp"
#include "karvelon/ingress/limiti.hpp"
#include "karvelon/ingress/servi.hpp"

namespace karvelon::ingress {

[[noreturn]] void accetta_per_sempre(const Descrittore& ascolto, std::shared_ptr<motore::Deposito> deposito,
                                     std::optional<std::string> destinazione, Protezione proteggi,
                                     Limiti limiti);

}  // namespace karvelon::ingress
