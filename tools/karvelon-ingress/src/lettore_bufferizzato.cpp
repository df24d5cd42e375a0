/*
 * Reads a socket through one buffer under deadlines. The buffer is seeded with bytes the caller
 * already read. leggi_riga returns a line including its line feed, and leggi_esatti appends a body
 * of known length. Both refill through riempi, which replaces the buffer with one receive.
 */
#include "karvelon/io/deadline.hpp"
#include "lettore_bufferizzato.hpp"

#include <algorithm>
#include <cstring>

namespace karvelon::ingress {

LettoreBufferizzato::LettoreBufferizzato(int fd, std::string_view gia_letti) : fd_(fd) {
  fine_ = std::min(gia_letti.size(), buffer_.size());
  if (fine_ > 0) std::memcpy(buffer_.data(), gia_letti.data(), fine_);
}

std::expected<std::size_t, io::Failure> LettoreBufferizzato::riempi(io::Deadline scadenza) {
  // riempi is only called once every buffered byte is consumed, so resetting both ends loses
  // nothing.
  inizio_ = 0;
  fine_ = 0;
  auto letti = io::receive(fd_, buffer_.data(), buffer_.size(), scadenza);
  if (letti) fine_ = *letti;
  return letti;
}

std::expected<LettoreBufferizzato::Riga, io::Failure> LettoreBufferizzato::leggi_riga(std::string& riga,
                                                                                   std::size_t massimo,
                                                                                   io::Deadline scadenza) {
  // Bytes already in riga do not count toward massimo.
  const std::size_t partenza = riga.size();
  for (;;) {
    if (inizio_ == fine_) {
      auto letti = riempi(scadenza);
      if (!letti) return std::unexpected(letti.error());
      if (*letti == 0) return Riga::FineFlusso;
    }
    const char* da = buffer_.data() + inizio_;
    const std::size_t disponibili = fine_ - inizio_;
    const void* a_capo = std::memchr(da, '\n', disponibili);
    const std::size_t presi =
        a_capo ? static_cast<std::size_t>(static_cast<const char*>(a_capo) - da) + 1 : disponibili;
    riga.append(da, presi);
    inizio_ += presi;
    if (a_capo) return Riga::Completa;
    // The length is checked after appending a whole chunk, so TroppoLunga can come with more than
    // massimo bytes appended.
    if (riga.size() - partenza > massimo) return Riga::TroppoLunga;
  }
}

std::expected<bool, io::Failure> LettoreBufferizzato::leggi_esatti(std::string& corpo, std::size_t n,
                                                               io::Deadline scadenza) {
  const std::size_t obiettivo = corpo.size() + n;
  while (corpo.size() < obiettivo) {
    if (inizio_ == fine_) {
      auto letti = riempi(scadenza);
      if (!letti) return std::unexpected(letti.error());
      // false means the peer closed before n bytes arrived; what did arrive stays appended.
      if (*letti == 0) return false;
    }
    const std::size_t presi = std::min(fine_ - inizio_, obiettivo - corpo.size());
    if (corpo.capacity() < corpo.size() + presi) {
      // Grow geometrically with what has arrived, never past the announced size.
      corpo.reserve(std::min(obiettivo, std::max(corpo.size() + presi, 2 * corpo.capacity())));
    }
    corpo.append(buffer_.data() + inizio_, presi);
    inizio_ += presi;
  }
  return true;
}

}  // namespace karvelon::ingress
