// The mapping store: one lock, held only to look up and copy, to remove, or
// to insert.
#include "karvelon/bridge/motore.hpp"

namespace karvelon::motore {

std::shared_ptr<Deposito> Deposito::nuovo() { return std::make_shared<Deposito>(); }

std::optional<Voce> Deposito::cerca(std::string_view id) const {
  std::lock_guard guardia(lock_);
  // Heterogeneous lookup needs a transparent hash; one short key copy is
  // cheaper than that machinery here.
  const auto trovata = voci_.find(std::string(id));
  if (trovata == voci_.end()) return std::nullopt;
  return trovata->second;
}

void Deposito::inserisci(std::string id, Voce voce) {
  std::lock_guard guardia(lock_);
  voci_.insert_or_assign(std::move(id), std::move(voce));
}

bool Deposito::rimuovi(std::string_view id) {
  std::lock_guard guardia(lock_);
  return voci_.erase(std::string(id)) > 0;
}

}  // namespace karvelon::motore
