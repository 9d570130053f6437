#include "support/work_stealing_pool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process.hpp"

namespace support {

struct WorkStealingPool::State {
  std::mutex lock;
  std::condition_variable task_ready;    // workers, and pool threads waiting in wait_until
  std::condition_variable outside_wake;  // waiters that are not pool threads
  std::deque<std::function<void()>> tasks;
  std::vector<std::thread> threads;
  bool stopping = false;
  unsigned count = 0;
  // Who sleeps, so that a wake-up goes only where someone waits: waking every thread on each
  // finished directory of a walk cost more than reading it.
  unsigned idle_workers = 0;
  unsigned pool_waiters = 0;
  unsigned outside_waiters = 0;

  // Tasks spawned by tasks run newest first: a walk then goes depth first and keeps few
  // directories open at once.
  bool pop(std::function<void()>& task)
  {
    if (tasks.empty()) {
      return false;
    }
    task = std::move(tasks.back());
    tasks.pop_back();
    return true;
  }
};

namespace {

thread_local const WorkStealingPool::State* t_pool = nullptr;

// One for-each in flight: its range, claimed piece by piece. A caller from outside the pool
// sleeps on the job's own signal: the many removal jobs that wait at once must not all wake
// whenever one of them is done.
struct RangeJob {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> finished{0};
  std::size_t count = 0;
  std::size_t runners = 0;
  const std::function<void(std::size_t)>* fn = nullptr;
  bool caller_in_pool = false;
  std::mutex lock;
  std::condition_variable done_signal;
};

}  // namespace

WorkStealingPool& WorkStealingPool::shared()
{
  static WorkStealingPool* pool = new WorkStealingPool(platform::logical_processors());
  return *pool;
}

WorkStealingPool::WorkStealingPool(unsigned threads) : m_state(new State)
{
  m_state->count = std::max(1u, threads);
  for (unsigned i = 0; i < m_state->count; ++i) {
    m_state->threads.emplace_back([state = m_state] {
      t_pool = state;
      std::unique_lock<std::mutex> hold(state->lock);
      for (;;) {
        std::function<void()> task;
        if (state->pop(task)) {
          hold.unlock();
          task();
          task = nullptr;
          hold.lock();
          continue;
        }
        if (state->stopping) {
          return;
        }
        ++state->idle_workers;
        state->task_ready.wait(hold);
        --state->idle_workers;
      }
    });
  }
}

WorkStealingPool::~WorkStealingPool()
{
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->stopping = true;
  }
  m_state->task_ready.notify_all();
  for (auto& t : m_state->threads) {
    t.join();
  }
  delete m_state;
}

unsigned WorkStealingPool::thread_count() const { return m_state->count; }

bool WorkStealingPool::is_pool_thread() const { return t_pool == m_state; }

void WorkStealingPool::spawn(std::function<void()> task) { push(std::move(task), false); }

void WorkStealingPool::push(std::function<void()> task, bool oldest_first)
{
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (oldest_first) {
      m_state->tasks.push_front(std::move(task));
    } else {
      m_state->tasks.push_back(std::move(task));
    }
    wake = m_state->idle_workers + m_state->pool_waiters > 0;
  }
  if (wake) {
    m_state->task_ready.notify_one();
  }
}

void WorkStealingPool::notify_waiters()
{
  bool wake_pool = false;
  bool wake_outside = false;
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    wake_pool = m_state->pool_waiters > 0;
    wake_outside = m_state->outside_waiters > 0;
  }
  if (wake_pool) {
    m_state->task_ready.notify_all();
  }
  if (wake_outside) {
    m_state->outside_wake.notify_all();
  }
}

void WorkStealingPool::wait_until(const std::function<bool()>& done)
{
  std::unique_lock<std::mutex> hold(m_state->lock);
  if (!is_pool_thread()) {
    while (!done()) {
      ++m_state->outside_waiters;
      m_state->outside_wake.wait(hold);
      --m_state->outside_waiters;
    }
    return;
  }
  // A pool thread that only waited could leave the very work it waits for without a thread.
  while (!done()) {
    std::function<void()> task;
    if (m_state->pop(task)) {
      hold.unlock();
      task();
      task = nullptr;
      hold.lock();
      continue;
    }
    ++m_state->pool_waiters;
    m_state->task_ready.wait(hold);
    --m_state->pool_waiters;
  }
}

void WorkStealingPool::for_each_index(std::size_t count,
                                      const std::function<void(std::size_t)>& fn)
{
  if (count == 0) {
    return;
  }
  if (count == 1) {
    fn(0);
    return;
  }
  auto job = std::make_shared<RangeJob>();
  job->count = count;
  job->runners = std::min<std::size_t>(m_state->count, count);
  job->fn = &fn;
  job->caller_in_pool = is_pool_thread();
  for (std::size_t r = 0; r < job->runners; ++r) {
    // Pieces of for-each calls run oldest first: removal jobs are started deepest level first,
    // and a shallow level that overtook them would walk trees the deep ones are still
    // emptying (a chain of 2,000 directories was listed 50 times over).
    push([this, job] {
      // Pieces shrink as the range drains (guided self-scheduling): large contiguous pieces
      // first, for locality, and single items at the end, so that no thread idles while
      // another still holds a long tail.
      for (;;) {
        std::size_t begin = job->next.load(std::memory_order_relaxed);
        std::size_t piece = 0;
        do {
          if (begin >= job->count) {
            return;
          }
          piece = std::max<std::size_t>(1, (job->count - begin) / (2 * job->runners));
        } while (!job->next.compare_exchange_weak(begin, begin + piece,
                                                  std::memory_order_relaxed));
        const std::size_t end = std::min(job->count, begin + piece);
        for (std::size_t i = begin; i < end; ++i) {
          (*job->fn)(i);
        }
        if (job->finished.fetch_add(end - begin, std::memory_order_acq_rel) + (end - begin) ==
            job->count) {
          if (job->caller_in_pool) {
            notify_waiters();
          } else {
            std::lock_guard<std::mutex> hold(job->lock);
            job->done_signal.notify_one();
          }
        }
      }
    }, true);
  }
  const auto done = [&] { return job->finished.load(std::memory_order_acquire) == job->count; };
  if (job->caller_in_pool) {
    wait_until(done);
    return;
  }
  std::unique_lock<std::mutex> hold(job->lock);
  job->done_signal.wait(hold, done);
}

}  // namespace support
