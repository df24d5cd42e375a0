#include "process_runner.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace karvelon::scan {
namespace {

// Uneven work so that pieces finish out of order across the processes.
void uneven_pause(std::size_t i) {
  std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 13 * 150));
}

// What piece i makes: its number, the process that made it, and for some
// pieces more bytes than a pipe holds, so that a child has to wait for the
// caller to read.
std::string piece_bytes(std::size_t i) {
  std::string bytes = std::to_string(i) + ":";
  if (i % 17 == 3) bytes.append(200'000 + i, static_cast<char>('a' + i % 26));
  return bytes;
}

// The part of a result that does not depend on who made it.
std::string without_maker(std::string_view result, std::string* maker) {
  const std::size_t bar = result.find('|');
  if (bar == std::string_view::npos) return std::string(result);
  if (maker != nullptr) *maker = std::string(result.substr(0, bar));
  return std::string(result.substr(bar + 1));
}

void expect_no_child_left() {
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

struct Shape {
  std::size_t count;
  unsigned processes;
};

class ProcessShapes : public testing::TestWithParam<Shape> {};

TEST_P(ProcessShapes, EmitsEveryResultOnceInOrder) {
  const Shape s = GetParam();
  std::vector<std::size_t> order;
  std::set<std::string> makers;
  bool all_right = true;
  ProcessWork pieces;
  pieces.work = [](std::size_t i, std::string& out) {
    uneven_pause(i);
    out += std::to_string(::getpid()) + "|" + piece_bytes(i);
  };
  pieces.emit = [&](std::size_t i, std::string_view result) {
    order.push_back(i);
    std::string maker;
    if (without_maker(result, &maker) != piece_bytes(i)) all_right = false;
    makers.insert(maker);
    return true;
  };
  pieces.lost = [&](std::size_t i, const LostPiece&) {
    order.push_back(i);
    all_right = false;
    return true;
  };
  run_in_processes(s.count, s.processes, pieces);
  ASSERT_EQ(order.size(), s.count);
  for (std::size_t i = 0; i < s.count; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(all_right);
  // With pauses of up to 2 ms a piece, the children take some of the work.
  if (s.processes > 1 && s.count >= 40) {
    EXPECT_GT(makers.size(), 1u);
  }
  EXPECT_LE(makers.size(), std::max<std::size_t>(1, s.processes));
  expect_no_child_left();
}

INSTANTIATE_TEST_SUITE_P(Table, ProcessShapes,
                         testing::Values(Shape{0, 2}, Shape{1, 2}, Shape{1, 1}, Shape{5, 1}, Shape{7, 2},
                                         Shape{40, 2}, Shape{200, 2}, Shape{120, 3}, Shape{60, 8}));

// A child that ends in the middle of a piece: that piece is reported lost in
// its place, with how the child ended, and every other piece is still made
// and handed back in order.
struct Ending {
  const char* name;
  void (*end)();  // called by a child in the middle of a piece
  std::string described;
};

class ChildEndings : public testing::TestWithParam<Ending> {};

TEST_P(ChildEndings, ThePieceIsLostInItsPlaceAndTheRestMade) {
  const Ending e = GetParam();
  const pid_t caller = ::getpid();
  constexpr std::size_t COUNT = 60;
  std::vector<std::size_t> order;
  std::vector<std::size_t> lost;
  bool all_right = true;
  ProcessWork pieces;
  pieces.work = [&](std::size_t i, std::string& out) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (::getpid() != caller && i >= 10) e.end();
    out += piece_bytes(i);
  };
  pieces.emit = [&](std::size_t i, std::string_view result) {
    order.push_back(i);
    if (result != piece_bytes(i)) all_right = false;
    return true;
  };
  pieces.lost = [&](std::size_t i, const LostPiece& piece) {
    order.push_back(i);
    lost.push_back(i);
    EXPECT_EQ(describe_ending(piece.wait_status), e.described);
    return true;
  };
  run_in_processes(COUNT, 2, pieces);
  ASSERT_EQ(order.size(), COUNT);
  for (std::size_t i = 0; i < COUNT; ++i) EXPECT_EQ(order[i], i);
  EXPECT_TRUE(all_right);
  // The one child ended on the first piece from 10 on that it took.
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_GE(lost[0], 10u);
  expect_no_child_left();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChildEndings,
    testing::Values(Ending{"Killed", [] { ::raise(SIGKILL); }, "terminato dal segnale 9"},
                    Ending{"Exited", [] { ::_exit(5); }, "uscito con lo stato 5"},
                    Ending{"Threw", [] { throw std::runtime_error("no"); }, "uscito con lo stato 70"}),
    [](const testing::TestParamInfo<Ending>& p) { return std::string(p.param.name); });

TEST(ProcessRunner, EmitReturningFalseStopsTheRun) {
  std::vector<std::size_t> emitted;
  ProcessWork pieces;
  pieces.work = [](std::size_t i, std::string& out) {
    uneven_pause(i);
    out += piece_bytes(i);
  };
  pieces.emit = [&](std::size_t i, std::string_view) {
    emitted.push_back(i);
    return i < 10;
  };
  pieces.lost = [](std::size_t, const LostPiece&) { return true; };
  run_in_processes(100, 3, pieces);
  ASSERT_EQ(emitted.size(), 11u);
  for (std::size_t i = 0; i < emitted.size(); ++i) EXPECT_EQ(emitted[i], i);
  expect_no_child_left();
}

TEST(ProcessRunner, AnExceptionOfTheCallersOwnPieceLeavesAfterTheChildrenEnd) {
  const pid_t caller = ::getpid();
  ProcessWork pieces;
  pieces.work = [&](std::size_t i, std::string& out) {
    uneven_pause(i);
    if (::getpid() == caller) throw std::runtime_error("piece " + std::to_string(i));
    out += piece_bytes(i);
  };
  pieces.emit = [](std::size_t, std::string_view) { return true; };
  pieces.lost = [](std::size_t, const LostPiece&) { return true; };
  EXPECT_THROW(run_in_processes(200, 2, pieces), std::runtime_error);
  expect_no_child_left();
}

}  // namespace
}  // namespace karvelon::scan
