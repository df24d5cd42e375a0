/*
 * Tests run_child and Child against /bin/sh. run_child feeds the given input, collects both output
 * streams and reports the exit status, or 128 plus the signal number when a signal ended the
 * child. Child::start exposes the child's error stream, and wait or wait_for then gives its
 * status; a program that cannot run ends with 127.
 */
#include "karvelon/testsupport/child_process.hpp"

#include <gtest/gtest.h>

#include <string>

#include "karvelon/io/whole.hpp"

namespace karvelon::testsupport {
namespace {

TEST(RunChild, FeedsInputAndCollectsBothStreams) {
  const std::string input(300000, 'x');  // more than a pipe holds
  const ChildResult r = run_child({"/bin/sh", "-c", "wc -c; echo oops >&2; exit 3"}, {.input = input});
  EXPECT_TRUE(r.exited);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "300000\n");
  EXPECT_EQ(r.err, "oops\n");
  // wc -c reads to end of input, so every byte offered counts as taken.
  EXPECT_EQ(r.input_taken, input.size());
}

TEST(RunChild, ASignalIsReportedAsOneHundredTwentyEightPlusItsNumber) {
  // $$ is the shell itself, so SIGTERM (15) gives status 143.
  const ChildResult r = run_child({"/bin/sh", "-c", "kill -TERM $$"});
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.status, 128 + 15);
}

TEST(RunChild, TheChildStartsWithTheDefaultBrokenPipeAction) {
  // Our end of its output is closed: its first write kills it.
  const ChildResult r = run_child({"/bin/sh", "-c", "sleep 0.2; echo hello; echo after >&2"}, {.close_output_first = true});
  EXPECT_FALSE(r.exited);
  EXPECT_EQ(r.status, 128 + 13);
  // SIGPIPE (13) kills the shell at the first echo, so "after" is never written.
  EXPECT_EQ(r.err, "");
}

TEST(Child, RunsWithTheGivenEnvironmentAndDirectory) {
  auto child = Child::start({.args = {"/bin/sh", "-c", "echo \"$ONLY_THIS:$(pwd)\" >&2"},
                             .environment = std::vector<std::string>{"ONLY_THIS=yes"},
                             .directory = "/tmp"});
  ASSERT_TRUE(child.has_value()) << child.error();
  std::string err;
  ASSERT_TRUE(io::read_to_end(child->errors.get(), err).has_value());
  EXPECT_EQ(err, "yes:/tmp\n");
  EXPECT_EQ(child->wait(), 0);
  EXPECT_TRUE(child->exited());
}

TEST(Child, AProgramThatCannotRunEndsWith127) {
  auto child = Child::start({.args = {"/nonexistent/program"}});
  ASSERT_TRUE(child.has_value());
  EXPECT_EQ(child->wait_for(std::chrono::seconds(30)), 127);
}

}  // namespace
}  // namespace karvelon::testsupport
