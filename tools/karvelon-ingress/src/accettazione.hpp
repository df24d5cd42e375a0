// The accept loop. Connections are accepted as they come and their heads are
// read by the accepting thread without blocking; a connection whose head is
// in (or refused) is served by `servi` on a thread of its own. At most
// limiti.max_connessioni connections hold a place at once, and connections
// whose head is still coming hold at most three quarters of them; the head
// of a connection beyond them is still read (up to limiti.max_in_attesa such
// connections), and when its head is in while every place is taken, the
// place of the connection that has waited longest for its own head goes to
// it: that one is answered 400 as if its head time had run out. A head that
// does not come within limiti.tempo_testata gets the same answer. A
// connection for which no thread can be started is answered 503.
// At start the descriptor limit is raised to its hard limit and both bounds
// are lowered to the descriptors available, with a line on standard error.
// It never returns.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "karvelon/io/descriptor.hpp"
#include "karvelon/bridge/motore.hpp"
#include "limiti.hpp"
#include "servi.hpp"

namespace karvelon::ingress {

inline constexpr std::string_view NESSUN_FILO =
    "il server non ha potuto avviare il servizio della connessione: riprovare più tardi";

[[noreturn]] void accetta_per_sempre(const io::Descriptor& ascolto, std::shared_ptr<motore::Deposito> deposito,
                                     std::optional<std::string> destinazione, Protezione proteggi,
                                     Limiti limiti);

}  // namespace karvelon::ingress
