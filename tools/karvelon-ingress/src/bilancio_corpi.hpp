// The bound on request-body bytes held in memory by all connections together.
// A connection books its announced body length before reading the body and
// gives it back when its request is done; a booking that does not fit waits
// for room until its deadline.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>

#include "karvelon/io/deadline.hpp"


namespace karvelon::ingress {

class BilancioCorpi {
 public:
  explicit BilancioCorpi(std::size_t massimo) : massimo_(massimo) {}
  BilancioCorpi(const BilancioCorpi&) = delete;
  BilancioCorpi& operator=(const BilancioCorpi&) = delete;

  // Booked bytes; given back when it goes away.
  class Prenotazione {
   public:
    Prenotazione(Prenotazione&& altra) noexcept;
    Prenotazione& operator=(Prenotazione&& altra) noexcept;
    ~Prenotazione();

   private:
    friend class BilancioCorpi;
    Prenotazione(BilancioCorpi* bilancio, std::size_t byte) : bilancio_(bilancio), byte_(byte) {}
    BilancioCorpi* bilancio_;
    std::size_t byte_;
  };

  // Books `byte` once they fit beside what is booked; nothing when the
  // deadline passes first, or at once when `byte` exceeds the bound itself.
  std::optional<Prenotazione> prenota(std::size_t byte, io::Deadline scadenza);

  std::size_t prenotati() const;

 private:
  void restituisci(std::size_t byte);

  const std::size_t massimo_;
  mutable std::mutex lock_;
  std::condition_variable liberato_;
  std::size_t prenotati_ = 0;
};

}  // namespace karvelon::ingress
