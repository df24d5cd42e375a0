/*
 * Tests the layer that reads input into memory. load_file fills a caller-owned FileBuffer from a
 * path and returns the bytes it holds; read_to_end drains a descriptor into a string; read_into
 * reads a descriptor against a size given in advance. The cases cover binary and non-ASCII bytes,
 * empty files, /proc files reporting size 0, pipes opened through /dev/fd, the exact error texts,
 * inputs that shrink or grow, and one FileBuffer reused across loads. load_whole copies each
 * result into its own string before its temporary buffer goes away.
 */
#include "input_text.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>

#include <cstring>
#include <thread>

#include "temp_dir.hpp"

namespace karvelon::scan {
namespace {

using testing_support::TempDir;

// The whole file through a buffer of its own.
std::expected<std::string, std::string> load_whole(const std::string& path) {
  // A fresh buffer per call; the returned string is built before buffer is destroyed at the end of
  // the function, so the result never depends on the buffer afterwards.
  FileBuffer buffer;
  auto bytes = load_file(path, buffer);
  // The error text is moved out unchanged, so tests compare the exact message load_file produced.
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return std::string(*bytes);
}

TEST(LoadFile, ReadsTheBytesOfARegularFile) {
  TempDir dir;
  std::string content = "C.F.: RSSMRA85T10A562S\n";
  // The explicit length 2 is needed because a plain C string would stop at the NUL byte.
  content += std::string("\0\xff", 2);
  // Each line is 17 bytes (è takes two in UTF-8), so the file grows to about 85 000 bytes.
  for (int i = 0; i < 5000; ++i) content += "riga di prova è\n";
  const auto input = load_whole(dir.write("a.txt", content));
  ASSERT_TRUE(input.has_value()) << input.error();
  EXPECT_EQ(*input, content);
}

TEST(LoadFile, EmptyFileIsAnEmptyText) {
  TempDir dir;
  const auto input = load_whole(dir.write("empty.txt", ""));
  ASSERT_TRUE(input.has_value()) << input.error();
  EXPECT_EQ(*input, "");
}

TEST(LoadFile, FileThatReportsNoSizeIsStillRead) {
  // Files under /proc report a size of 0 but have content.
  const auto input = load_whole("/proc/self/status");
  ASSERT_TRUE(input.has_value()) << input.error();
  EXPECT_TRUE(input->starts_with("Name:"));
}

TEST(LoadFile, PipeIsRead) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "abc", 3), 3);
  ::close(fds[1]);
  // The read end is opened by path through /dev/fd; the write end was closed first, so the reader
  // meets end of file after the three bytes.
  const auto input = load_whole("/dev/fd/" + std::to_string(fds[0]));
  ::close(fds[0]);
  ASSERT_TRUE(input.has_value()) << input.error();
  EXPECT_EQ(*input, "abc");
}

TEST(LoadFile, ReasonsInItalian) {
  TempDir dir;
  // A missing path gives the fixed prefix followed by the system's text for ENOENT.
  const auto missing = load_whole((dir.path() / "missing.txt").string());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::string("impossibile aprire il file: ") + std::strerror(ENOENT));

  // A directory gets its own message, with no errno text appended.
  const auto folder = load_whole(dir.path().string());
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error(), "è una cartella");
}

TEST(ReadToEnd, ReadsEverythingFromAPipe) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // 200 000 bytes are more than a pipe's default buffer holds on Linux, so the writer blocks until
  // read_to_end drains it; every 97th byte is changed so a chunk out of order or repeated changes
  // the result.
  std::string sent(200000, 'x');
  for (std::size_t i = 0; i < sent.size(); i += 97) sent[i] = static_cast<char>('a' + i % 26);
  std::thread writer([&] {
    std::string_view rest = sent;
    while (!rest.empty()) {
      const ssize_t n = ::write(fds[1], rest.data(), rest.size());
      // Stops on error or zero; closing the write end afterwards is what lets read_to_end reach
      // end of file.
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fds[1]);
  });
  const auto got = read_to_end(fds[0]);
  writer.join();
  ::close(fds[0]);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, sent);
}

TEST(ReadToEnd, ReportsAReadError) {
  TempDir dir;
  const std::string path = dir.write("w.txt", "x");
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const auto got = read_to_end(fd);  // not open for reading: EBADF
  ::close(fd);
  ASSERT_FALSE(got.has_value());
  // A read failure has its own prefix, distinct from the one for a failed open.
  EXPECT_EQ(got.error(), std::string("impossibile leggere il file: ") + std::strerror(EBADF));
}

TEST(ReadInto, AFileThatEndsBeforeItsSizeIsAFailure) {
  // A pipe stands for a file whose size, when opened, said more (it was
  // shortened), as much, or less (it grew) than it now holds.
  struct Case {
    std::size_t expected_size;
    std::string_view read;  // empty when shortened
  };
  // The pipe always holds 12345. An expected size of 0 or 5 gives all five bytes; 3 gives only
  // 123, nothing past the stated size; 6 and 1 MiB fail because end of file comes before the
  // stated size.
  for (const Case c : {Case{0, "12345"}, Case{5, "12345"}, Case{3, "123"}, Case{6, ""}, Case{1 << 20, ""}}) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "12345", 5), 5);
    ::close(fds[1]);
    FileBuffer buffer;
    const auto got = read_into(fds[0], c.expected_size, buffer);
    ::close(fds[0]);
    if (c.read.empty()) {
      ASSERT_FALSE(got.has_value()) << c.expected_size;
      EXPECT_EQ(got.error(), "il file è stato accorciato durante la lettura");
    } else {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, c.read);
    }
  }
}

TEST(ReadInto, OneBufferServesFileAfterFile) {
  TempDir dir;
  std::string big(300000, 'b');
  for (std::size_t i = 0; i < big.size(); i += 1000) big[i] = '\n';
  FileBuffer buffer;
  const auto first = load_file(dir.write("big.txt", big), buffer);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(*first, big);
  // The storage address after the 300 000-byte load, compared below to show the smaller load
  // reused it.
  const char* const memory = buffer.data();
  const auto second = load_file(dir.write("small.txt", "piccolo"), buffer);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(*second, "piccolo");
  EXPECT_EQ(buffer.data(), memory);  // no new allocation for a smaller file
  // A /proc file of reported size 0 through the same buffer, which already holds data from the
  // earlier loads.
  const auto proc = load_file("/proc/self/status", buffer);
  ASSERT_TRUE(proc.has_value()) << proc.error();
  EXPECT_TRUE(proc->starts_with("Name:"));
}

TEST(FileBuffer, GrowsKeepingWhatItHoldsAcrossEverySize) {
  // Small steps of ordinary pages, then huge-page-aligned sizes: each growth
  // keeps the bytes asked for and gives at least the room asked for.
  FileBuffer buffer;
  std::size_t filled = 0;
  // The sizes sit just below and at 256 KiB and 4 MiB, then past 6 MiB; the pattern i * 31 % 251
  // changes from byte to byte, so shifted or lost bytes are caught.
  for (const std::size_t size : {std::size_t{1}, std::size_t{4096}, std::size_t{65537},
                                 (std::size_t{256} << 10) - 1, std::size_t{256} << 10,
                                 (std::size_t{4} << 20) - 1, std::size_t{4} << 20,
                                 (std::size_t{6} << 20) + 3}) {
    buffer.reserve(size, filled);
    ASSERT_GE(buffer.capacity(), size);
    for (std::size_t i = 0; i < filled; ++i)
      ASSERT_EQ(buffer.data()[i], static_cast<char>(i * 31 % 251)) << size << " at " << i;
    for (std::size_t i = filled; i < size; ++i) buffer.data()[i] = static_cast<char>(i * 31 % 251);
    filled = size;
  }
  // After the last growth the storage must start on a 2 MiB boundary, since 2 << 20 is 2 097 152.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % (std::uintptr_t{2} << 20), 0u);
}

}  // namespace
}  // namespace karvelon::scan
