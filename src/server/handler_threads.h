// The threads that run request handlers, apart from the thread that reads
// and writes the connections, so that a handler that waits (for a render
// slot, for a typesetter) holds up no other client. Threads are started as
// jobs arrive, up to a cap, and kept for the next jobs; past the cap jobs
// wait their turn. Thread-safe.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vitae {

class HandlerThreads {
 public:
  // At most `max_threads` threads (at least one).
  explicit HandlerThreads(size_t max_threads);
  HandlerThreads(const HandlerThreads&) = delete;
  HandlerThreads& operator=(const HandlerThreads&) = delete;
  // Stops (see stop()).
  ~HandlerThreads();

  // Lets the jobs running finish, drops those not begun and joins the
  // threads; later posts are dropped. Calling it again does nothing.
  void stop();

  // Runs `job` on a thread of the pool soon, in the order given. A job
  // must not throw.
  void post(std::function<void()> job);

  // Threads started so far.
  size_t threads() const;

 private:
  void serve();

  const size_t max_threads_;
  mutable std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace vitae
