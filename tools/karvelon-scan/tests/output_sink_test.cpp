/*
 * Tests OutputSink, which gathers writes to a descriptor in a buffer of the given size. One case
 * checks that bytes keep their order across pieces shorter and longer than an 8-byte buffer; the
 * other checks that a failed write on /dev/full is kept and fails every later call.
 */
#include "output_sink.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "input_text.hpp"

namespace karvelon::scan {
namespace {

TEST(OutputSink, KeepsBytesInOrderAcrossTheBuffer) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string expected;
  {
    OutputSink sink(fds[1], 8);
    for (std::string_view piece : {"abc", "defghijklmnopqrstu", "vw", "", "xyz12", "3"}) {
      EXPECT_TRUE(sink.write(piece));
      expected += piece;
    }
    EXPECT_TRUE(sink.flush());
    EXPECT_EQ(sink.error(), 0);
  }
  ::close(fds[1]);
  const auto got = read_to_end(fds[0]);
  ::close(fds[0]);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, expected);
}

TEST(OutputSink, RemembersAFailedWrite) {
  const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  OutputSink sink(fd, 4);
  bool accepted = sink.write("ab");  // still buffered
  EXPECT_TRUE(accepted);
  // Six more bytes overflow the 4-byte buffer and force a write to /dev/full, which fails with
  // ENOSPC.
  accepted = sink.write("cdefgh");
  EXPECT_FALSE(accepted);
  EXPECT_EQ(sink.error(), ENOSPC);
  EXPECT_FALSE(sink.write("i"));
  EXPECT_FALSE(sink.flush());
  ::close(fd);
}

}  // namespace
}  // namespace karvelon::scan
