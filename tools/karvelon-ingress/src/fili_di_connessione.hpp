// Threads for connections: each connection is served start to end by one
// thread of its own. A thread that has finished its connection waits a short
// while for the next one instead of ending, so a busy server does not pay for
// creating and tearing down a thread (and its stack) per connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace karvelon::ingress {

class FiliDiConnessione : public std::enable_shared_from_this<FiliDiConnessione> {
 public:
  using Compito = std::move_only_function<void() noexcept>;

  static std::shared_ptr<FiliDiConnessione> nuovi(std::chrono::milliseconds attesa_massima);

  // Runs `compito` on a waiting thread, or on a new one. When no thread can
  // be created the exception (std::system_error) comes back to the caller
  // and the task, with all it holds, has been destroyed.
  void esegui(Compito compito);

  // Threads waiting for a connection now.
  std::size_t in_attesa() const;

 private:
  explicit FiliDiConnessione(std::chrono::milliseconds attesa) : attesa_(attesa) {}
  void lavora(Compito primo) noexcept;

  const std::chrono::milliseconds attesa_;
  mutable std::mutex lock_;
  std::condition_variable arrivato_;
  std::deque<Compito> da_fare_;
  std::size_t liberi_ = 0;
};

}  // namespace karvelon::ingress
