// WorkerPool: a few threads kept for the life of the process, to which a
// run hands pieces of work it can do apart. Threads are started only on
// first use, so a process that never shares work never starts one, and
// they block the signals sent to the process (Ctrl-C, SIGTERM and such).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace vitae {

class WorkerPool {
 public:
  // The process's pool. The first call starts it with `threads` threads
  // (at least one); every later call gets the same pool, whatever it asks.
  // The pool is never stopped: its threads end with the process.
  static WorkerPool& shared(unsigned threads);

  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Hands `job` to the pool; a free thread runs it soon, in the order
  // given. A job must not throw: whatever it may raise, it keeps.
  void post(std::function<void()> job);

  // Runs each(k) for every k below `count` and returns when all have run:
  // 0 on the calling thread, which then takes the others in turn with the
  // pool's threads, each k once. The first exception of the lowest k is
  // thrown again here, once all ended.
  void runEach(std::size_t count, const std::function<void(std::size_t)>& each);

  unsigned threads() const { return threads_; }

 private:
  explicit WorkerPool(unsigned threads);
  void serve();

  // Whether a job waits, looked at without the lock by threads that have
  // just finished one and watch for the next a little before they sleep.
  bool awaitsJob() const {
    return waiting_.load(std::memory_order_relaxed) > 0;
  }

  unsigned threads_;
  std::mutex mutex_;
  std::condition_variable work_posted_;
  std::deque<std::function<void()>> jobs_;
  std::atomic<std::size_t> waiting_{0};  // jobs_.size(), for the watchers
};

// How many threads in all, the caller's included, are worth sharing one
// run's work between: the processors it may run on, at most eight.
unsigned sharingThreads();

}  // namespace vitae
