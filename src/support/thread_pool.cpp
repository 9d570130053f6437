/*
 * Runs submitted jobs on detached threads that share one State with the pool object. A new thread
 * gets its first job directly and afterwards takes jobs from the queue, sleeping on job_ready when
 * there are none. The queue and `closed` are guarded by the State's lock, while the thread counts
 * are atomics that submit reads without it.
 */
#include "support/thread_pool.hpp"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/process.hpp"

namespace support {

struct JoinHandle::State {
  std::mutex lock;
  std::condition_variable done_signal;
  bool done = false;
};

// The predicate covers a job that finished before the call: `done` is already true and the wait
// returns at once.
void JoinHandle::wait()
{
  std::unique_lock<std::mutex> hold(m_state->lock);
  m_state->done_signal.wait(hold, [&] { return m_state->done; });
}

namespace {

std::atomic<unsigned> g_pool_number{0};

struct Job {
  std::function<void()> body;
  std::shared_ptr<JoinHandle::State> handle;
};

void run_job(Job& job)
{
  job.body();
  // The job's own captures (its list, its handle clones) go before the waiter is woken.
  job.body = nullptr;
  // `done` changes under the lock, so a waiter cannot test it, miss the signal and then sleep on.
  std::lock_guard<std::mutex> hold(job.handle->lock);
  job.handle->done = true;
  job.handle->done_signal.notify_all();
}

}  // namespace

struct ThreadPool::State {
  Settings settings;
  std::string name;
  std::atomic<std::size_t> threads{0};
  std::atomic<std::size_t> idle{0};
  std::atomic<std::size_t> started{0};
  std::mutex lock;
  std::condition_variable job_ready;
  std::deque<Job> queue;
  bool closed = false;
};

namespace {

// Raises the thread count by one while it stays below `limit`; false if the limit is reached.
bool reserve_thread(std::atomic<std::size_t>& threads, std::size_t limit)
{
  std::size_t current = threads.load();
  while (current < limit) {
    // On failure the exchange loads the present count into `current`, so the limit is tested again
    // with the fresh value.
    if (threads.compare_exchange_weak(current, current + 1)) {
      return true;
    }
  }
  return false;
}

// The caller must have reserved the thread in `threads` already; the thread gives that place back
// when it ends.
void start_thread(const std::shared_ptr<ThreadPool::State>& state, Job first, bool core)
{
  const std::size_t number = state->started.fetch_add(1);
  // The thread holds its own reference to the state, which therefore outlives the pool object if
  // jobs are still running.
  std::thread([state, first = std::move(first), core, number]() mutable {
    platform::set_current_thread_name(state->name + "_thread_" + std::to_string(number));
    run_job(first);
    std::unique_lock<std::mutex> hold(state->lock);
    for (;;) {
      if (!state->queue.empty()) {
        Job job = std::move(state->queue.front());
        state->queue.pop_front();
        hold.unlock();
        run_job(job);
        hold.lock();
        continue;
      }
      // Looked at only with an empty queue, so jobs queued before the pool was released are taken
      // first.
      if (state->closed) {
        break;
      }
      state->idle.fetch_add(1);
      bool timed_out = false;
      if (core) {
        state->job_ready.wait(hold);
      } else {
        // A job may be queued just as the time runs out; the thread then stays and takes it. An
        // early wake-up without a job simply leads round the loop again.
        timed_out = state->job_ready.wait_for(hold, state->settings.keep_alive) ==
                        std::cv_status::timeout &&
                    state->queue.empty();
      }
      state->idle.fetch_sub(1);
      if (timed_out) {
        break;
      }
    }
    state->threads.fetch_sub(1);
  }).detach();
}

}  // namespace

ThreadPool::ThreadPool(Settings settings) : m_state(std::make_shared<State>())
{
  m_state->settings = settings;
  m_state->name = "dunwick_pool_" + std::to_string(g_pool_number.fetch_add(1));
}

ThreadPool::~ThreadPool()
{
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->closed = true;
  }
  m_state->job_ready.notify_all();
}

// With core 2 and max 4 and all jobs still busy, the first two start core threads, the next two
// start extra threads and the fifth is queued.
JoinHandle ThreadPool::submit(std::function<void()> body)
{
  Job job{std::move(body), std::make_shared<JoinHandle::State>()};
  JoinHandle handle(job.handle);
  if (reserve_thread(m_state->threads, m_state->settings.core)) {
    start_thread(m_state, std::move(job), true);
    return handle;
  }
  if (m_state->idle.load() == 0 && reserve_thread(m_state->threads, m_state->settings.max)) {
    start_thread(m_state, std::move(job), false);
    return handle;
  }
  {
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->queue.push_back(std::move(job));
  }
  m_state->job_ready.notify_one();
  return handle;
}

std::size_t ThreadPool::thread_count() const { return m_state->threads.load(); }
std::size_t ThreadPool::idle_count() const { return m_state->idle.load(); }

}  // namespace support
