// Runs numbered pieces of work on a pool of threads and hands their results
// back in number order, each as soon as it and all before it are done.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace karvelon::scan {

struct RunnerLimits {
  unsigned workers = 1;     // threads; never more than there are pieces
  std::size_t window = 16;  // pieces claimed ahead of the next one handed back
  std::chrono::milliseconds tick{100};  // longest wait between `idle` calls
  // Every piece on the calling thread, `idle` only after each emit: for one
  // job with nothing to show while a piece runs, this spares a thread
  // hand-off (and its wake-ups) per piece.
  bool on_calling_thread = false;
};

// Calls `work(i)` for i in [0, count) on worker threads and `emit(i, result)`
// on the calling thread in increasing i. A piece is started only while it is
// fewer than `window` places ahead of the next one to emit, so at most
// `window` results wait in memory whatever `count` is. `idle()` is called on
// the calling thread after every emit and at least once per `tick` while
// waiting (for progress display). `emit` returns false to stop the run: no
// further piece is started and pieces still running are waited for and
// dropped. An exception thrown by `work` stops the run the same way once its
// turn to be emitted comes, and is rethrown here after every thread has
// ended; no exception leaves a worker thread. If no thread can be started,
// the pieces run on the calling thread.
template <class Result, class Work, class Emit, class Idle>
void run_ordered(std::size_t count, RunnerLimits limits, Work&& work,
                 Emit&& emit, Idle&& idle) {
  if (count == 0) return;
  const std::size_t window = std::max<std::size_t>(1, limits.window);

  struct Slot {
    std::optional<Result> result;
    std::exception_ptr failure;
    bool ready = false;
  };
  std::vector<Slot> slots(std::min(window, count));
  std::mutex mutex;
  std::condition_variable can_claim;  // workers wait for room in the window
  std::condition_variable piece_done;  // the caller waits for the next piece
  std::size_t next_claim = 0;
  std::size_t next_emit = 0;
  bool stopping = false;

  auto worker = [&]() noexcept {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock lock(mutex);
        can_claim.wait(lock, [&] {
          return stopping || next_claim >= count || next_claim < next_emit + window;
        });
        if (stopping || next_claim >= count) return;
        i = next_claim++;
      }
      std::optional<Result> result;
      std::exception_ptr failure;
      try {
        result.emplace(work(i));
      } catch (...) {
        failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex);
        Slot& slot = slots[i % slots.size()];
        slot.result = std::move(result);
        slot.failure = std::move(failure);
        slot.ready = true;
      }
      piece_done.notify_one();
    }
  };

  std::vector<std::thread> threads;
  const unsigned wanted = limits.on_calling_thread ? 0u :
      static_cast<unsigned>(std::min<std::size_t>(std::max(1u, limits.workers), count));
  try {
    threads.reserve(wanted);
    for (unsigned t = 0; t < wanted; ++t) threads.emplace_back(worker);
  } catch (const std::exception&) {
    // Fewer threads than asked for; the ones started do the work.
  }

  if (threads.empty()) {
    for (std::size_t i = 0; i < count; ++i) {
      Result result = work(i);
      const bool go_on = emit(i, std::move(result));
      idle();
      if (!go_on) return;
    }
    return;
  }

  // Stops the workers and joins them on every way out of this function.
  struct Joiner {
    std::vector<std::thread>& threads;
    std::mutex& mutex;
    bool& stopping;
    std::condition_variable& can_claim;
    ~Joiner() {
      {
        std::lock_guard lock(mutex);
        stopping = true;
      }
      can_claim.notify_all();
      for (auto& t : threads) t.join();
    }
  } joiner{threads, mutex, stopping, can_claim};

  while (next_emit < count) {
    Slot taken;
    {
      std::unique_lock lock(mutex);
      Slot& slot = slots[next_emit % slots.size()];
      if (!piece_done.wait_for(lock, limits.tick, [&] { return slot.ready; })) {
        lock.unlock();
        idle();
        continue;
      }
      taken = std::move(slot);
      slot = Slot{};
      ++next_emit;
    }
    can_claim.notify_all();
    if (taken.failure) std::rethrow_exception(taken.failure);
    const bool go_on = emit(next_emit - 1, std::move(*taken.result));
    idle();
    if (!go_on) return;
  }
}

}  // namespace karvelon::scan
