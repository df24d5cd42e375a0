#include "karvelon/io/deadline.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>
#include <thread>

#include "karvelon/io/descriptor.hpp"
#include "karvelon/io/error_text.hpp"

namespace karvelon::io {
namespace {

using namespace std::chrono_literals;

struct Pair {
  Descriptor a, b;
};

Pair make_pair() {
  int fds[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  return {Descriptor(fds[0]), Descriptor(fds[1])};
}

TEST(Deadline, ReceiveGivesUpAtTheDeadline) {
  Pair p = make_pair();
  char buffer[16];
  const auto got = receive(p.a.get(), buffer, sizeof buffer, Clock::now() + 30ms);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().kind, Failure::Kind::TimedOut);
  EXPECT_EQ(wait_for(p.a.get(), POLLIN, Clock::now() - 1ms).error().kind, Failure::Kind::TimedOut);
}

TEST(Deadline, SendAllWaitsForRoomThenGivesUp) {
  Pair p = make_pair();
  // Far more than the socket buffers hold: with a reader it all arrives.
  const std::string big(8 << 20, 'x');
  std::size_t total = 0;
  std::thread reader([&] {
    char buffer[65536];
    for (;;) {
      const auto got = receive(p.b.get(), buffer, sizeof buffer, Clock::now() + 10s);
      if (!got || *got == 0) return;
      total += *got;
    }
  });
  EXPECT_TRUE(send_all(p.a.get(), big, Clock::now() + 10s).has_value());
  ::shutdown(p.a.get(), SHUT_WR);
  reader.join();
  EXPECT_EQ(total, big.size());
  // Without a reader the buffers fill and the deadline passes.
  Pair q = make_pair();
  const auto sent = send_all(q.a.get(), big, Clock::now() + 50ms);
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().kind, Failure::Kind::TimedOut);
}

TEST(Deadline, ClosedPeerIsASystemFailureNotASignal) {
  Pair p = make_pair();
  p.b.close();
  const auto sent = send_all(p.a.get(), "hello", Clock::now() + 1s);
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().kind, Failure::Kind::System);
  EXPECT_EQ(error_text(sent.error().code), error_text(EPIPE));
}

TEST(Deadline, ShutAndDrainReadsWhatThePeerStillSends) {
  Pair p = make_pair();
  ASSERT_TRUE(send_all(p.b.get(), std::string(1000, 'y'), Clock::now() + 1s).has_value());
  ::shutdown(p.b.get(), SHUT_WR);
  shut_and_drain(p.a.get(), 1s, 1 << 20);
  char c;
  // Our side is shut for sending: the peer sees the end of the stream.
  EXPECT_EQ(*receive(p.b.get(), &c, 1, Clock::now() + 1s), 0u);
  // Everything the peer sent was consumed.
  EXPECT_EQ(*receive(p.a.get(), &c, 1, Clock::now() + 1s), 0u);
}

}  // namespace
}  // namespace karvelon::io
