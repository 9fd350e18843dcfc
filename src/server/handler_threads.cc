/*
 * Jobs wait in a queue under one mutex; each thread loops taking the front job and runs it with
 * the mutex released, so jobs overlap.
 */
#include "server/handler_threads.h"

#include <algorithm>
#include <utility>

namespace vitae {

HandlerThreads::HandlerThreads(size_t max_threads)
    : max_threads_(std::max<size_t>(max_threads, 1)) {}

HandlerThreads::~HandlerThreads() { stop(); }

void HandlerThreads::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    jobs_.clear();
  }
  posted_.notify_all();
  // Needs no lock: once stopping_ is set, post() returns before it touches threads_.
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void HandlerThreads::post(std::function<void()> job) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stopping_) return;
  jobs_.push_back(std::move(job));
  // A woken thread counts as idle until it holds the mutex again, so the queue length matters:
  // with one idle thread, a second quick post sees 1 < 2 and starts another.
  if (idle_ < jobs_.size() && threads_.size() < max_threads_) {
    threads_.emplace_back([this] { serve(); });
  } else {
    posted_.notify_one();
  }
}

size_t HandlerThreads::threads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return threads_.size();
}

void HandlerThreads::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    posted_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (stopping_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace vitae
