// Crew: a few threads started ahead of the work they are to share, so that
// starting them overlaps whatever readies that work. Each waits until the
// crew is given its task, then runs its share of it. A crew is used by the
// thread that made it.
#pragma once

#include <cstddef>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

namespace vitae {

class Crew {
 public:
  // Starts up to `helpers` threads: fewer when the system refuses more.
  explicit Crew(std::size_t helpers);
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  // Gives the crew an empty task unless it has one, and waits for it.
  ~Crew();

  // How many threads started.
  std::size_t size() const { return threads_.size(); }

  // Has helper k (from 1 to size()) run task(k), at once; at most once. A
  // task that throws ends the program, so `task` catches what it may throw.
  void start(std::function<void(std::size_t)> task);
  // Waits until every helper has run its share of the task.
  void wait();

 private:
  std::latch go_{1};
  bool started_ = false;
  std::function<void(std::size_t)> task_;
  std::vector<std::thread> threads_;
};

}  // namespace vitae
