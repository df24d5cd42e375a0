// Connection threads: every task runs on a thread of its own; a thread that
// finished waits for the next task and ends when none comes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

#include "fili_di_connessione.hpp"

namespace karvelon::ingress {
namespace {

using namespace std::chrono_literals;

// Polls `condizione` until it holds or a minute has passed.
template <class F>
bool prima_o_poi(F condizione) {
  for (int i = 0; i < 6000; ++i) {
    if (condizione()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return condizione();
}

TEST(FiliDiConnessione, TasksRunAtTheSameTimeOnThreadsOfTheirOwn) {
  auto fili = FiliDiConnessione::nuovi(60s);
  constexpr int N = 8;
  std::promise<void> via;
  std::shared_future<void> segnale = via.get_future().share();
  std::atomic<int> partiti{0};
  std::vector<std::promise<std::thread::id>> id(N);
  std::vector<std::future<std::thread::id>> attesi;
  for (auto& p : id) attesi.push_back(p.get_future());
  for (int i = 0; i < N; ++i) {
    fili->esegui([&, i]() noexcept {
      ++partiti;
      segnale.wait();  // every task holds its thread until all have started
      id[i].set_value(std::this_thread::get_id());
    });
  }
  ASSERT_TRUE(prima_o_poi([&] { return partiti.load() == N; }));
  via.set_value();
  std::set<std::thread::id> distinti;
  for (auto& f : attesi) distinti.insert(f.get());
  EXPECT_EQ(distinti.size(), static_cast<std::size_t>(N));
}

TEST(FiliDiConnessione, AFinishedThreadTakesTheNextTask) {
  auto fili = FiliDiConnessione::nuovi(60s);
  std::promise<std::thread::id> primo, secondo;
  fili->esegui([&]() noexcept { primo.set_value(std::this_thread::get_id()); });
  const auto id_primo = primo.get_future().get();
  ASSERT_TRUE(prima_o_poi([&] { return fili->in_attesa() == 1; }));
  fili->esegui([&]() noexcept { secondo.set_value(std::this_thread::get_id()); });
  EXPECT_EQ(secondo.get_future().get(), id_primo);
}

TEST(FiliDiConnessione, AWaitingThreadEndsWhenNothingComes) {
  auto fili = FiliDiConnessione::nuovi(50ms);
  std::promise<void> fatto;
  fili->esegui([&]() noexcept { fatto.set_value(); });
  fatto.get_future().get();
  EXPECT_TRUE(prima_o_poi([&] { return fili->in_attesa() == 0; }));
  // A task after that gets a new thread and still runs.
  std::promise<void> ancora;
  fili->esegui([&]() noexcept { ancora.set_value(); });
  ancora.get_future().get();
}

TEST(FiliDiConnessione, WhatATaskHoldsIsReleasedWhenItEnds) {
  auto fili = FiliDiConnessione::nuovi(60s);
  auto risorsa = std::make_shared<int>(1);
  std::weak_ptr<int> osservata = risorsa;
  fili->esegui([r = std::move(risorsa)]() noexcept {});
  // The thread stays, waiting; the task's captures must not stay with it.
  EXPECT_TRUE(prima_o_poi([&] { return osservata.expired(); }));
}

}  // namespace
}  // namespace karvelon::ingress
