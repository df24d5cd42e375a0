/*
 * Opens real pipes and checks with fcntl whether their ends are still open after a Descriptor is
 * destroyed, move-assigned, closed or released.
 */
#include "karvelon/io/descriptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

namespace karvelon::io {
namespace {

// F_GETFD fails on a descriptor number that is not open, so the result tells whether it was
// closed.
bool open_fd(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(Descriptor, ClosesWhenItGoesAway) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[1]);
  {
    Descriptor d(fds[0]);
    EXPECT_TRUE(d.valid());
    EXPECT_EQ(d.get(), fds[0]);
  }
  EXPECT_FALSE(open_fd(fds[0]));
}

TEST(Descriptor, MovesOwnershipAndClosesTheOldOneOnAssignment) {
  int a[2], b[2];
  ASSERT_EQ(::pipe(a), 0);
  ASSERT_EQ(::pipe(b), 0);
  // Owners for the write ends close them at the end of the test.
  Descriptor keep_a(a[1]), keep_b(b[1]);
  Descriptor first(a[0]);
  Descriptor second(std::move(first));
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(second.get(), a[0]);
  second = Descriptor(b[0]);
  // Move assignment closed the previous descriptor a[0] before taking b[0].
  EXPECT_FALSE(open_fd(a[0]));
  EXPECT_TRUE(open_fd(b[0]));
  second.close();
  EXPECT_FALSE(second.valid());
  EXPECT_FALSE(open_fd(b[0]));
}

TEST(Descriptor, ReleaseLeavesTheDescriptorOpen) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  Descriptor write_end(fds[1]);
  int released = -1;
  {
    Descriptor d(fds[0]);
    released = d.release();
    EXPECT_FALSE(d.valid());
  }
  EXPECT_EQ(released, fds[0]);
  EXPECT_TRUE(open_fd(released));
  ::close(released);
}

}  // namespace
}  // namespace karvelon::io
