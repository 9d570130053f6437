/*
 * Checks when the pool starts threads, queues jobs, releases what a job owns and lets extra
 * threads end. A Gate keeps jobs blocked inside their threads, so the thread counts can be checked
 * at a known moment. Handles are waited for before final results are read.
 */
#include "support/thread_pool.hpp"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Holds jobs until released, and records the order in which they began.
struct Gate {
  std::mutex lock;
  std::condition_variable cv;
  bool open = false;
  std::vector<int> started;

  // The job captures the gate by pointer, so the gate must outlive it. It notes its id, then holds
  // its pool thread until release.
  std::function<void()> job(int id)
  {
    return [this, id] {
      std::unique_lock<std::mutex> hold(lock);
      started.push_back(id);
      cv.notify_all();
      cv.wait(hold, [&] { return open; });
    };
  }
  void wait_started(std::size_t n)
  {
    std::unique_lock<std::mutex> hold(lock);
    cv.wait(hold, [&] { return started.size() >= n; });
  }
  void release()
  {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    cv.notify_all();
  }
};

}  // namespace

TEST(ThreadPool, StartsCoreThenExtraThreadsThenQueuesInOrder)
{
  support::ThreadPool pool({2, 4, std::chrono::seconds(60)});
  EXPECT_EQ(pool.thread_count(), 0u);  // nothing starts before the first job
  Gate gate;
  std::vector<support::JoinHandle> handles;
  for (int id = 0; id < 7; ++id) {
    handles.push_back(pool.submit(gate.job(id)));
  }
  // Submitting does not wait for a job to begin; this does, so that all four threads are known to
  // be blocked at the gate.
  gate.wait_started(4);
  EXPECT_EQ(pool.thread_count(), 4u);
  {
    std::lock_guard<std::mutex> hold(gate.lock);
    EXPECT_EQ(gate.started.size(), 4u);  // jobs 4, 5 and 6 wait in the queue
  }
  gate.release();
  for (auto& h : handles) {
    h.wait();
  }
  // No lock is needed here: every job has been waited for, so nothing changes the list any more.
  EXPECT_EQ(gate.started.size(), 7u);

  // With one thread, the queue's order is the order in which jobs start.
  support::ThreadPool single({1, 1, std::chrono::seconds(60)});
  Gate one;
  std::vector<support::JoinHandle> queued;
  for (int id = 0; id < 6; ++id) {
    queued.push_back(single.submit(one.job(id)));
  }
  // No need to wait for a start: job 0 has the only thread, and the others queue behind it whether
  // or not the gate is open yet.
  one.release();
  for (auto& h : queued) {
    h.wait();
  }
  EXPECT_EQ(one.started, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(single.thread_count(), 1u);
}

TEST(ThreadPool, WaitReturnsAfterTheJobsOwnThingsAreReleased)
{
  support::ThreadPool pool({1, 2, std::chrono::seconds(60)});
  for (int i = 0; i < 20; ++i) {
    auto owned = std::make_shared<int>(i);
    // Watches the job's object without keeping it alive; once the only shared_ptr has moved into
    // the job, expiry shows that the job's captures are gone.
    std::weak_ptr<int> watch = owned;
    support::JoinHandle h = pool.submit([owned = std::move(owned)] { (void)*owned; });
    h.wait();
    EXPECT_TRUE(watch.expired());
  }
}

TEST(ThreadPool, ExtraThreadsEndAfterTheKeepAliveAndCoreThreadsStay)
{
  support::ThreadPool pool({1, 3, std::chrono::milliseconds(30)});
  Gate gate;
  std::vector<support::JoinHandle> handles;
  for (int id = 0; id < 3; ++id) {
    handles.push_back(pool.submit(gate.job(id)));
  }
  gate.wait_started(3);
  EXPECT_EQ(pool.thread_count(), 3u);
  gate.release();
  for (auto& h : handles) {
    h.wait();
  }
  // The end of a thread is not signalled, so the count is polled, for 500 times 10 ms or about
  // five seconds at most.
  for (int i = 0; i < 500 && pool.thread_count() > 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(pool.thread_count(), 1u);
  EXPECT_EQ(pool.idle_count(), 1u);
}
