// The mapping store: one lock, held only to look up and copy, to remove, or
// to insert.
#include "karvelon/bridge/deposito.hpp"

namespace karvelon::motore {

std::shared_ptr<Deposito> Deposito::nuovo() { return std::make_shared<Deposito>(); }

std::shared_ptr<Deposito> Deposito::nuovo(LimitiDeposito limiti, Orologio orologio) {
  return std::make_shared<Deposito>(limiti, std::move(orologio));
}

Deposito::Deposito(LimitiDeposito limiti, Orologio orologio)
    : limiti_(limiti), orologio_(std::move(orologio)) {}

// With expiry off (a zero or negative scadenza) the clock is never called and every time is the
// same default value; otherwise the injected clock is used when set, else steady_clock. Callers
// take the time before the lock, so the clock runs outside it.
Deposito::Tempo Deposito::adesso() const {
  if (limiti_.scadenza.count() <= 0) return Tempo{};  // no expiry: time is not looked at
  return orologio_ ? orologio_() : std::chrono::steady_clock::now();
}

// Keeps the three structures in step: the byte count, the usage list and the map. The size and
// list position are read through `posto` before the map entry is erased, since the iterator is
// dead afterwards.
void Deposito::togli(std::unordered_map<std::string, Posto>::iterator posto) const {
  byte_ -= posto->second.voce.mappatura.ciphertext.size();
  ordine_.erase(posto->second.in_ordine);
  voci_.erase(posto);
}

void Deposito::scarta_scadute(Tempo ora) const {
  if (limiti_.scadenza.count() <= 0) return;
  // `ordine_` runs from the least recently used: stop at the first one still alive.
  while (!ordine_.empty()) {
    // Each node of `ordine_` points at a key still in `voci_`, because entries are only added to
    // both together and only removed through togli, so this find does not miss.
    const auto posto = voci_.find(*ordine_.front());
    // With scadenza 10 s and an entry last used at 100 s, a time of 105 s stops here (5 < 10),
    // while 112 s removes it (12 ≥ 10) and goes on to the next oldest.
    if (ora - posto->second.ultimo_uso < limiti_.scadenza) return;
    togli(posto);
  }
}

std::optional<Voce> Deposito::cerca(std::string_view id) const {
  const Tempo ora = adesso();
  std::lock_guard guardia(lock_);
  scarta_scadute(ora);
  // Heterogeneous lookup needs a transparent hash; one short key copy is
  // cheaper than that machinery here.
  const auto trovata = voci_.find(std::string(id));
  if (trovata == voci_.end()) return std::nullopt;
  // A hit counts as a use: its time is refreshed and its node moves to the back, which keeps the
  // list ordered from least to most recently used.
  trovata->second.ultimo_uso = ora;
  ordine_.splice(ordine_.end(), ordine_, trovata->second.in_ordine);
  // Returned by value, so the caller holds its own Voce after the lock is released.
  return trovata->second.voce;
}

void Deposito::inserisci(std::string id, Voce voce) {
  const Tempo ora = adesso();
  std::lock_guard guardia(lock_);
  scarta_scadute(ora);
  // Replaces any entry with the same id and, unlike aggiungi, checks neither the count nor the
  // byte limit.
  if (const auto vecchia = voci_.find(id); vecchia != voci_.end()) togli(vecchia);
  const std::size_t dimensione = voce.mappatura.ciphertext.size();
  const auto [posto, _] = voci_.emplace(std::move(id), Posto{std::move(voce), ora, {}});
  posto->second.in_ordine = ordine_.insert(ordine_.end(), &posto->first);
  byte_ += dimensione;
}

std::expected<void, RifiutoDeposito> Deposito::aggiungi(std::string id, Voce voce) {
  const Tempo ora = adesso();
  const std::size_t dimensione = voce.mappatura.ciphertext.size();
  std::lock_guard guardia(lock_);
  scarta_scadute(ora);
  // Testing dimensione > max_byte first keeps max_byte - dimensione from wrapping. With max_byte
  // 100, byte_ 70 and dimensione 40, 70 > 60 gives Pieno. A full store answers Pieno even for an
  // id already in use.
  if (voci_.size() >= limiti_.max_voci || dimensione > limiti_.max_byte ||
      byte_ > limiti_.max_byte - dimensione) {
    return std::unexpected(RifiutoDeposito::Pieno);
  }
  const auto [posto, nuovo] = voci_.try_emplace(std::move(id), Posto{std::move(voce), ora, {}});
  // A duplicate id leaves the existing entry and its last-use time as they were.
  if (!nuovo) return std::unexpected(RifiutoDeposito::IdentificativoInUso);
  posto->second.in_ordine = ordine_.insert(ordine_.end(), &posto->first);
  byte_ += dimensione;
  return {};
}

// Expired entries are dropped first, so removing an id that has just expired returns false.
bool Deposito::rimuovi(std::string_view id) {
  const Tempo ora = adesso();
  std::lock_guard guardia(lock_);
  scarta_scadute(ora);
  const auto trovata = voci_.find(std::string(id));
  if (trovata == voci_.end()) return false;
  togli(trovata);
  return true;
}

std::size_t Deposito::voci() const {
  std::lock_guard guardia(lock_);
  return voci_.size();
}

// Counts only ciphertext bytes, the same measure the max_byte limit is checked against.
std::size_t Deposito::byte() const {
  std::lock_guard guardia(lock_);
  return byte_;
}

}  // namespace karvelon::motore
