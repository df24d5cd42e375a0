/*
 * Tests run_ordered, which computes count pieces on worker threads and hands each result to an
 * emit callback strictly by index, calling an idle callback on the caller while it waits.
 * RunnerLimits gives the worker count, a window bounding how far computing may run ahead of
 * emitting, a duration, and on_calling_thread. The cases check order and exactly one call per
 * piece over several shapes, the window with a slow consumer, the stop when emit returns false, an
 * exception that reaches the caller after the earlier results, running on the caller alone, and
 * move-only results.
 */
#include "ordered_runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace karvelon::scan {
namespace {

using namespace std::chrono_literals;

// Uneven work so that later pieces often finish before earlier ones.
void uneven_pause(std::size_t i) {
  // (i * 7919) % 13 runs from 0 to 12, so pauses run from 0 to 1800 µs and differ irregularly
  // between neighbouring indexes.
  std::this_thread::sleep_for(std::chrono::microseconds((i * 7919) % 13 * 150));
}

struct Shape {
  std::size_t count;
  unsigned workers;
  std::size_t window;
};

class RunnerShapes : public testing::TestWithParam<Shape> {};

TEST_P(RunnerShapes, EmitsEveryResultOnceInOrder) {
  const Shape s = GetParam();
  std::vector<std::size_t> indexes;
  std::vector<std::size_t> values;
  std::atomic<std::size_t> calls{0};
  RunnerLimits limits{s.workers, s.window, 5ms};
  run_ordered<std::size_t>(
      s.count, limits,
      [&](std::size_t i) {
        // Counted across threads, hence atomic; compared with count at the end to show no piece is
        // computed twice or skipped.
        ++calls;
        uneven_pause(i);
        return i * i;
      },
      [&](std::size_t i, std::size_t&& value) {
        indexes.push_back(i);
        values.push_back(value);
        return true;
      },
      [] {});
  ASSERT_EQ(indexes.size(), s.count);
  for (std::size_t i = 0; i < s.count; ++i) {
    EXPECT_EQ(indexes[i], i);
    EXPECT_EQ(values[i], i * i);
  }
  EXPECT_EQ(calls.load(), s.count);
}

// The shapes cover no pieces, one piece, more workers than pieces (9 with 64), a window of 1, and
// a single worker.
INSTANTIATE_TEST_SUITE_P(Table, RunnerShapes,
                         testing::Values(Shape{0, 3, 8}, Shape{1, 3, 8}, Shape{200, 4, 16},
                                         Shape{57, 3, 1}, Shape{40, 1, 4}, Shape{9, 64, 2}));

TEST(OrderedRunner, StartsNoPieceBeyondTheWindow) {
  constexpr std::size_t WINDOW = 3;
  std::atomic<std::size_t> emitted{0};
  std::atomic<bool> beyond{false};
  run_ordered<std::size_t>(
      60, RunnerLimits{4, WINDOW, 5ms},
      [&](std::size_t i) {
        // The runner has moved past i - WINDOW before i starts; the count
        // seen here may lag by the one emit in progress.
        if (i > emitted.load() + WINDOW) beyond = true;
        return i;
      },
      [&](std::size_t, std::size_t&&) {
        ++emitted;
        std::this_thread::sleep_for(1ms);  // a slow consumer
        return true;
      },
      [] {});
  // All 60 are emitted even with a 1 ms pause per emit, and no piece started more than WINDOW past
  // the emitted count.
  EXPECT_EQ(emitted.load(), 60u);
  EXPECT_FALSE(beyond.load());
}

TEST(OrderedRunner, StopsWhenEmitRefuses) {
  constexpr std::size_t WINDOW = 4;
  std::atomic<std::size_t> calls{0};
  std::vector<std::size_t> seen;
  run_ordered<std::size_t>(
      1000, RunnerLimits{3, WINDOW, 5ms},
      [&](std::size_t i) {
        ++calls;
        return i;
      },
      [&](std::size_t i, std::size_t&&) {
        seen.push_back(i);
        // Emit refuses at index 5, so pieces 0 to 5 are seen and none after.
        return i < 5;
      },
      [] {});
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  // Pieces 0 to 5 plus at most WINDOW that had already started ahead before the stop.
  EXPECT_LE(calls.load(), 6 + WINDOW);
}

TEST(OrderedRunner, CarriesAnExceptionToTheCaller) {
  // One worker and three, so the exception is carried both with a single worker and with several.
  for (unsigned workers : {1u, 3u}) {
    std::vector<std::size_t> seen;
    EXPECT_THROW(run_ordered<std::size_t>(
                     50, RunnerLimits{workers, 8, 5ms},
                     [&](std::size_t i) -> std::size_t {
                       if (i == 3) throw std::runtime_error("piece 3");
                       return i;
                     },
                     [&](std::size_t i, std::size_t&&) {
                       seen.push_back(i);
                       return true;
                     },
                     [] {}),
                 std::runtime_error);
    // Pieces 0 to 2 are still emitted before the exception from piece 3 leaves run_ordered;
    // nothing after 3 is emitted.
    EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2})) << workers << " workers";
  }
}

TEST(OrderedRunner, OnTheCallingThreadWhenAsked) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::size_t> seen;
  bool elsewhere = false;
  int idle_calls = 0;
  RunnerLimits limits{1, 4, 5ms};
  // With on_calling_thread set, every piece must run on the caller's thread, checked by comparing
  // thread ids.
  limits.on_calling_thread = true;
  run_ordered<std::size_t>(
      10, limits,
      [&](std::size_t i) {
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
        return i;
      },
      [&](std::size_t i, std::size_t&&) {
        seen.push_back(i);
        return i < 6;  // stops after the piece numbered 6
      },
      [&] { ++idle_calls; });
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6}));
  // Idle runs exactly 7 times here, the same number as the pieces emitted before the stop.
  EXPECT_EQ(idle_calls, 7);
}

TEST(OrderedRunner, CallsIdleWhileWaiting) {
  std::atomic<int> idle_calls{0};
  bool idle_seen_during_work = false;
  // The single piece waits up to about ten seconds for an idle call and returns whether it saw
  // one, so the test passes only if idle runs while that piece is still being computed.
  run_ordered<bool>(
      1, RunnerLimits{2, 4, 1ms},
      [&](std::size_t) {
        // Finishes only once the caller has been idle at least once (or
        // gives up after ten seconds, failing the test).
        for (int i = 0; i < 10000 && idle_calls.load() == 0; ++i)
          std::this_thread::sleep_for(1ms);
        return idle_calls.load() > 0;
      },
      [&](std::size_t, bool&& seen) {
        idle_seen_during_work = seen;
        return true;
      },
      [&] { ++idle_calls; });
  EXPECT_TRUE(idle_seen_during_work);
}

TEST(OrderedRunner, MoveOnlyResults) {
  std::vector<int> got;
  // std::unique_ptr cannot be copied, so this compiles and passes only if results are moved
  // through to emit.
  run_ordered<std::unique_ptr<int>>(
      20, RunnerLimits{3, 5, 5ms}, [](std::size_t i) { return std::make_unique<int>(int(i)); },
      [&](std::size_t, std::unique_ptr<int>&& p) {
        got.push_back(*p);
        return true;
      },
      [] {});
  ASSERT_EQ(got.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(got[i], i);
}

}  // namespace
}  // namespace karvelon::scan
