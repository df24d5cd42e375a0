// Socket reads and writes that give up at a deadline: each waits with poll()
// for at most the time left, so no peer can hold a thread longer. The
// descriptor's own blocking mode does not matter: every call is made with
// MSG_DONTWAIT, and sends with MSG_NOSIGNAL.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string_view>

namespace karvelon::io {

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;

struct Failure {
  enum class Kind {
    System,      // errno in `code`
    TimedOut,    // the deadline passed
    NothingSent  // a send accepted no bytes
  };
  Kind kind = Kind::System;
  int code = 0;
};

// Waits until `fd` has one of `events` (POLLIN, POLLOUT) or the deadline
// passes (Failure::Kind::TimedOut).
std::expected<void, Failure> wait_for(int fd, short events, Deadline deadline);

// One receive of at most `n` bytes; 0 at the end of the stream.
std::expected<std::size_t, Failure> receive(int fd, char* destination, std::size_t n, Deadline deadline);

// Sends all of `bytes`: partial sends continue, interrupted ones are retried.
std::expected<void, Failure> send_all(int fd, std::string_view bytes, Deadline deadline);

// Shuts the sending side, then receives and discards what the peer still
// sends until it closes, `most` bytes have gone or `time` has passed. The
// caller closes the descriptor afterwards; a peer that sent no more than this
// gets the whole answer instead of a reset.
void shut_and_drain(int fd, std::chrono::milliseconds time, std::size_t most);

}  // namespace karvelon::io
