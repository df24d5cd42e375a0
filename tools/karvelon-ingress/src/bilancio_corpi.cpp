/*
 * prenota waits on the condition variable under the mutex until a booking fits. Each Prenotazione
 * hands its bytes back through restituisci when it is destroyed or is overwritten by a move.
 */
#include "karvelon/io/deadline.hpp"
#include "bilancio_corpi.hpp"

#include <utility>

namespace karvelon::ingress {

// The moved-from booking gets a null bilancio_, so only one owner ever gives the bytes back.
BilancioCorpi::Prenotazione::Prenotazione(Prenotazione&& altra) noexcept
    : bilancio_(std::exchange(altra.bilancio_, nullptr)), byte_(altra.byte_) {}

BilancioCorpi::Prenotazione& BilancioCorpi::Prenotazione::operator=(Prenotazione&& altra) noexcept {
  if (this != &altra) {
    if (bilancio_ != nullptr) bilancio_->restituisci(byte_);
    bilancio_ = std::exchange(altra.bilancio_, nullptr);
    byte_ = altra.byte_;
  }
  return *this;
}

BilancioCorpi::Prenotazione::~Prenotazione() {
  if (bilancio_ != nullptr) bilancio_->restituisci(byte_);
}

std::optional<BilancioCorpi::Prenotazione> BilancioCorpi::prenota(std::size_t byte, io::Deadline scadenza) {
  // This is checked before waiting because a booking larger than the whole bound could never fit.
  if (byte > massimo_) return std::nullopt;
  std::unique_lock guardia(lock_);
  if (!liberato_.wait_until(guardia, scadenza, [&] { return prenotati_ + byte <= massimo_; })) {
    return std::nullopt;
  }
  prenotati_ += byte;
  return Prenotazione(this, byte);
}

std::size_t BilancioCorpi::prenotati() const {
  std::lock_guard guardia(lock_);
  return prenotati_;
}

void BilancioCorpi::restituisci(std::size_t byte) {
  {
    std::lock_guard guardia(lock_);
    prenotati_ -= byte;
  }
  liberato_.notify_all();
}

}  // namespace karvelon::ingress
