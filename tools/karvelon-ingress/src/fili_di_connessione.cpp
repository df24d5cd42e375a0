#include "fili_di_connessione.hpp"

#include <thread>

namespace karvelon::ingress {

std::shared_ptr<FiliDiConnessione> FiliDiConnessione::nuovi(std::chrono::milliseconds attesa_massima) {
  return std::shared_ptr<FiliDiConnessione>(new FiliDiConnessione(attesa_massima));
}

void FiliDiConnessione::esegui(Compito compito) {
  bool affidato = false;
  {
    std::lock_guard guardia(lock_);
    // Each queued task has a waiting thread of its own to take it.
    if (liberi_ > da_fare_.size()) {
      da_fare_.push_back(std::move(compito));
      affidato = true;
    }
  }
  if (affidato) {
    // Woken after the lock is free, the thread does not block on it again.
    arrivato_.notify_one();
    return;
  }
  std::thread([self = shared_from_this(), compito = std::move(compito)]() mutable noexcept {
    self->lavora(std::move(compito));
  }).detach();
}

std::size_t FiliDiConnessione::in_attesa() const {
  std::lock_guard guardia(lock_);
  return liberi_;
}

void FiliDiConnessione::lavora(Compito compito) noexcept {
  for (;;) {
    compito();
    compito = nullptr;  // the finished connection's resources go now
    std::unique_lock guardia(lock_);
    ++liberi_;
    const bool arrivato = arrivato_.wait_for(guardia, attesa_, [this] { return !da_fare_.empty(); });
    --liberi_;
    if (!arrivato) return;
    compito = std::move(da_fare_.front());
    da_fare_.pop_front();
  }
}

}  // namespace karvelon::ingress
