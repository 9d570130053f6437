/*
 * Checks the pool with real threads: how indices are shared out, which thread runs them, and
 * whether nested waiting makes progress. Each test owns a pool of fixed size, which its destructor
 * joins. A waiting mistake shows up as a hang, not as a failed expectation.
 */
#include "support/work_stealing_pool.hpp"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(WorkStealingPool, ForEachVisitsEveryIndexOnceFromManyCallersAtOnce)
{
  support::WorkStealingPool pool(4);
  constexpr std::size_t k_callers = 12;
  constexpr std::size_t k_items = 5000;
  std::vector<std::vector<std::atomic<int>>> hits(k_callers);
  for (auto& h : hits) {
    // Atomics cannot be copied or moved, so each row is built at full size and its storage is
    // handed over whole.
    h = std::vector<std::atomic<int>>(k_items);
  }
  std::vector<std::thread> callers;
  for (std::size_t c = 0; c < k_callers; ++c) {
    callers.emplace_back([&, c] {
      pool.for_each_index(k_items, [&](std::size_t i) { hits[c][i].fetch_add(1); });
      // Every call of this for-each has returned by now.
      for (std::size_t i = 0; i < k_items; ++i) {
        EXPECT_EQ(hits[c][i].load(), 1);
      }
    });
  }
  for (auto& t : callers) {
    t.join();
  }
}

TEST(WorkStealingPool, SplitsAmongItsThreadsButRunsASingleItemOnTheCaller)
{
  support::WorkStealingPool pool(3);
  std::atomic<int> on_pool{0};
  std::atomic<int> on_caller{0};
  const auto caller = std::this_thread::get_id();
  pool.for_each_index(1, [&](std::size_t) {
    (std::this_thread::get_id() == caller ? on_caller : on_pool)++;
  });
  EXPECT_EQ(on_caller.load(), 1);
  EXPECT_EQ(on_pool.load(), 0);
  pool.for_each_index(0, [&](std::size_t) { on_caller++; });
  EXPECT_EQ(on_caller.load(), 1);

  // Items that wait for each other finish only if several threads take them at once.
  std::atomic<int> arrived{0};
  // With 3 indices and 3 runners a piece is max(1, 3 / 6) = 1. A piece of two would spin on its
  // first index while its second never started.
  pool.for_each_index(3, [&](std::size_t) {
    arrived++;
    while (arrived.load() < 3) {
      std::this_thread::yield();
    }
    EXPECT_TRUE(pool.is_pool_thread());
  });
}

TEST(WorkStealingPool, ATaskMayWaitForWorkItSpawnsEvenOnASingleThread)
{
  support::WorkStealingPool pool(1);
  std::atomic<int> done{0};
  pool.for_each_index(2, [&](std::size_t) {
    // The pool's one thread is busy in the outer call, so the inner pieces run only because
    // waiting in the pool pops queued tasks.
    pool.for_each_index(50, [&](std::size_t) { done++; });
    std::atomic<bool> spawned_ran{false};
    pool.spawn([&] {
      spawned_ran = true;
      pool.notify_waiters();
    });
    pool.wait_until([&] { return spawned_ran.load(); });
  });
  EXPECT_EQ(done.load(), 100);
}
