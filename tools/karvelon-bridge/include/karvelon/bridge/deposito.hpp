// The in-memory mapping store: sealed mappings and their keys under mapping
// identifiers, bounded in entries and in sealed bytes, with an optional idle
// expiry.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "karvelon/crypto/aes_gcm.hpp"
#include "karvelon/pseudonymization/entity_mapping.hpp"

namespace karvelon::motore {

// One stored entry: the sealed mapping and the key that opens it.
struct Voce {
  pseudonymization::EncryptedMapping mappatura;
  crypto::Key chiave;
};

// The bounds of a store. A protect that would pass either bound is refused;
// no entry a client may still rely on is ever evicted to make room.
struct LimitiDeposito {
  std::size_t max_voci = 1'000'000;
  std::size_t max_byte = std::size_t{512} << 20;  // ciphertext bytes of all entries
  // An entry neither stored nor looked up for this long is dropped; zero
  // keeps entries until they are deleted.
  std::chrono::milliseconds scadenza{0};
};

using Orologio = std::function<std::chrono::steady_clock::time_point()>;

// Why `aggiungi` did not store an entry.
enum class RifiutoDeposito { Pieno, IdentificativoInUso };

// One lock guards the map, held only for a lookup with copy, a removal or an
// insertion (and the removal of expired entries that comes with them), never
// while sealing, opening or scanning.
class Deposito {
 public:
  // Without arguments: the default bounds and no expiry.
  static std::shared_ptr<Deposito> nuovo();
  // `orologio` stands for the steady clock (tests pass their own).
  static std::shared_ptr<Deposito> nuovo(LimitiDeposito limiti, Orologio orologio = {});

  Deposito() = default;
  Deposito(LimitiDeposito limiti, Orologio orologio);

  // Copies the entry under `id`, if there is one that has not expired; the
  // lookup counts as a use.
  std::optional<Voce> cerca(std::string_view id) const;
  // Stores an entry, replacing any entry with the same identifier, whatever
  // the bounds (for callers that manage identifiers themselves).
  void inserisci(std::string id, Voce voce);
  // Stores a new entry if it fits within the bounds and `id` is free.
  std::expected<void, RifiutoDeposito> aggiungi(std::string id, Voce voce);
  // Removes the entry; true when there was one.
  bool rimuovi(std::string_view id);

  // Entries and ciphertext bytes held now (expired entries not yet dropped
  // included).
  std::size_t voci() const;
  std::size_t byte() const;
  const LimitiDeposito& limiti() const { return limiti_; }

 private:
  using Tempo = std::chrono::steady_clock::time_point;
  struct Posto {
    Voce voce;
    Tempo ultimo_uso;
    std::list<const std::string*>::iterator in_ordine;  // its place in `ordine_`
  };

  Tempo adesso() const;
  // Drops the entries idle longer than the expiry (lock held).
  void scarta_scadute(Tempo ora) const;
  void togli(std::unordered_map<std::string, Posto>::iterator posto) const;

  LimitiDeposito limiti_;
  Orologio orologio_;
  mutable std::mutex lock_;
  // Expiry changes the map on a lookup, hence `mutable`.
  mutable std::unordered_map<std::string, Posto> voci_;
  mutable std::list<const std::string*> ordine_;  // keys of `voci_`, least recently used first
  mutable std::size_t byte_ = 0;
};

}  // namespace karvelon::motore
