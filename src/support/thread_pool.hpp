#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace support {

// Waits for one job of a ThreadPool. Carries no result.
class JoinHandle {
 public:
  struct State;
  explicit JoinHandle(std::shared_ptr<State> state) : m_state(std::move(state)) {}
  // Returns once the job has run and everything it owned has been released.
  void wait();

 private:
  std::shared_ptr<State> m_state;
};

// A pool of threads started on demand. A submitted job starts a new thread while fewer than
// `core` threads exist; else a new one while fewer than `max` exist and none is idle; else it
// waits in one FIFO queue. Threads beyond the core end after `keep_alive` without a job.
// Releasing the pool closes its queue and waits for nothing.
class ThreadPool {
 public:
  struct Settings {
    std::size_t core = 1;
    std::size_t max = 1;
    std::chrono::milliseconds keep_alive{60000};
  };
  explicit ThreadPool(Settings settings);
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;
  ~ThreadPool();

  JoinHandle submit(std::function<void()> job);

  std::size_t thread_count() const;
  std::size_t idle_count() const;

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

}  // namespace support
