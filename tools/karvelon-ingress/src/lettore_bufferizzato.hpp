// The 8192-byte buffered reader in front of a request's reading handle: whole
// lines for the head, then exact byte counts for the body.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "karvelon/io/deadline.hpp"


namespace karvelon::ingress {

class LettoreBufferizzato {
 public:
  static constexpr std::size_t CAPACITA = 8192;

  explicit LettoreBufferizzato(int fd) : fd_(fd) {}
  // With `gia_letti` (at most CAPACITA bytes, read from `fd` before) served
  // first, as if they were still buffered.
  LettoreBufferizzato(int fd, std::string_view gia_letti);

  // Whether no byte is buffered.
  bool vuoto() const { return inizio_ == fine_; }

  enum class Riga { Completa, FineFlusso, TroppoLunga };

  // Appends the next line, line feed included, to `riga`. Stops at the end of
  // the stream (FineFlusso, with what came), or once more than `massimo` bytes
  // have come without a line feed (TroppoLunga).
  std::expected<Riga, io::Failure> leggi_riga(std::string& riga, std::size_t massimo, io::Deadline scadenza);

  // Appends exactly `n` bytes to `corpo`, buffered bytes first; false when the
  // stream ends before. `corpo` grows with the bytes that arrive.
  std::expected<bool, io::Failure> leggi_esatti(std::string& corpo, std::size_t n, io::Deadline scadenza);

 private:
  std::expected<std::size_t, io::Failure> riempi(io::Deadline scadenza);

  int fd_;
  std::array<char, CAPACITA> buffer_{};
  std::size_t inizio_ = 0;
  std::size_t fine_ = 0;
};

}  // namespace karvelon::ingress
