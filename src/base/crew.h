// Crew: a few threads started ahead of the work they are to share, so that
// starting them overlaps whatever readies that work. The crew is given one
// task at a time, of which each thread runs its share. A crew is used by
// the thread that made it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vitae {

class Crew {
 public:
  // Starts up to `helpers` threads: fewer when the system refuses more.
  explicit Crew(std::size_t helpers);
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  // Waits for the task under way, if any, then ends the threads.
  ~Crew();

  // How many threads started.
  std::size_t size() const { return threads_.size(); }

  // Has helper k (from 1 to size()) run task(k), at once, once the task
  // before (if any) has been waited for. A task that throws ends the
  // program, so `task` catches what it may throw.
  void start(std::function<void(std::size_t)> task);
  // Waits until every helper has run its share of the task last started.
  void wait();

 private:
  void serve(std::size_t k);

  std::mutex mutex_;
  std::condition_variable wake_;  // a task started, or the crew ends
  std::condition_variable done_;  // the last helper ran its share
  std::function<void(std::size_t)> task_;
  std::size_t tasks_ = 0;  // started so far
  std::size_t busy_ = 0;   // helpers yet to run their share
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace vitae
