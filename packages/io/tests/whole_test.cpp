/*
 * Runs write_all and read_to_end through pipes, with a reader thread draining the pipe while the
 * writer fills it, and checks the errno values they report.
 */
#include "karvelon/io/whole.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include "karvelon/io/descriptor.hpp"

namespace karvelon::io {
namespace {

struct Pipe {
  Descriptor read, write;
};

Pipe make_pipe() {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  return {Descriptor(fds[0]), Descriptor(fds[1])};
}

std::string pattern(std::size_t size) {
  std::string s(size, '\0');
  // A non-repeating letter pattern, so a lost or reordered chunk shows up in the comparison.
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return s;
}

// More than a pipe holds, so writes are partial and reads come in pieces.
TEST(Whole, WriteAllAndReadToEndCarryEveryByte) {
  // The sizes include the empty case and a size far past one pipe buffer.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{1'000'003}}) {
    Pipe p = make_pipe();
    const std::string sent = pattern(size);
    // The prefix checks that read_to_end appends rather than overwriting.
    std::string received = "kept:";
    std::thread reader([&] { EXPECT_TRUE(read_to_end(p.read.get(), received).has_value()); });
    EXPECT_TRUE(write_all(p.write.get(), sent).has_value());
    // Closing the write end gives the reader its end of stream. Without it, join would wait
    // forever.
    p.write.close();
    reader.join();
    EXPECT_EQ(received, "kept:" + sent) << size;
  }
}

TEST(Whole, FailuresCarryErrno) {
  std::string out;
  EXPECT_EQ(read_to_end(-1, out).error(), EBADF);
  EXPECT_EQ(write_all(-1, "x").error(), EBADF);
  Pipe p = make_pipe();
  p.read.close();
  // With SIGPIPE ignored, writing to a pipe with no reader fails with EPIPE instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(write_all(p.write.get(), "x").error(), EPIPE);
}

}  // namespace
}  // namespace karvelon::io
