/*
 * Hands one task at a time to helper threads by counting. start() raises tasks_ and sets busy_,
 * each serve() loop compares tasks_ with the number it has seen, and wait() sleeps until busy_ is
 * back to zero.
 */
#include "base/crew.h"

#include <system_error>
#include <utility>

namespace vitae {

Crew::Crew(std::size_t helpers) {
  threads_.reserve(helpers);
  for (std::size_t k = 1; k <= helpers; ++k) {
    try {
      threads_.emplace_back([this, k] { serve(k); });
    } catch (const std::system_error&) {
      break;  // fewer threads share the work
    }
  }
}

Crew::~Crew() {
  wait();
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void Crew::start(std::function<void(std::size_t)> task) {
  {
    std::lock_guard lock(mutex_);
    task_ = std::move(task);
    ++tasks_;
    // Counts the threads that started, not those asked for; otherwise wait() would hang for a
    // helper that does not exist.
    busy_ = threads_.size();
  }
  wake_.notify_all();
}

void Crew::wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return busy_ == 0; });
}

void Crew::serve(std::size_t k) {
  std::size_t seen = 0;  // tasks run
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return ending_ || tasks_ != seen; });
      if (tasks_ == seen) return;
      seen = tasks_;
    }
    // The task stays as it is until every helper has run its share.
    task_(k);
    std::lock_guard lock(mutex_);
    if (--busy_ == 0) done_.notify_one();
  }
}

}  // namespace vitae
