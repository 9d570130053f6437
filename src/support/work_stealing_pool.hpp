#pragma once

#include <cstddef>
#include <functional>

namespace support {

// A data-parallel pool: a fixed set of threads that run spawned tasks and the pieces of
// for-each calls. Any number of threads may call it at once; a task may spawn more tasks.
class WorkStealingPool {
 public:
  // The process-wide pool, one thread per logical processor, started on first use and never
  // destroyed (its threads may outlive main).
  static WorkStealingPool& shared();

  explicit WorkStealingPool(unsigned threads);
  WorkStealingPool(const WorkStealingPool&) = delete;
  WorkStealingPool& operator=(const WorkStealingPool&) = delete;
  ~WorkStealingPool();

  unsigned thread_count() const;

  // Runs `task` on one of the pool's threads, later.
  void spawn(std::function<void()> task);

  // Calls `fn(i)` for every i in [0, count) and returns when all calls have returned. Two or
  // more indices are split among the pool's threads, which take pieces of the range as they
  // become free, the caller blocking meanwhile; a single index runs on the calling thread.
  // Called from a thread of this pool, the caller runs pool work while it waits.
  void for_each_index(std::size_t count, const std::function<void(std::size_t)>& fn);

  template <class List, class Fn>
  void for_each(List& items, Fn&& fn)
  {
    for_each_index(items.size(), [&](std::size_t i) { fn(items[i]); });
  }

  // Blocks until `done()` holds, running pool work meanwhile when called from a pool thread.
  // `done` is re-checked whenever `notify_waiters` is called.
  void wait_until(const std::function<bool()>& done);
  void notify_waiters();

  // True when the calling thread is one of this pool's.
  bool is_pool_thread() const;

  struct State;

 private:
  // Queues a task: newest first (what spawn does, so a walk goes depth first and keeps few
  // directories open), or behind everything queued so far.
  void push(std::function<void()> task, bool oldest_first);

  State* m_state;
};

}  // namespace support
