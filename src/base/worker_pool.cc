#include "base/worker_pool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <latch>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace vitae {
namespace {

// Tells the processor that this thread is spinning.
void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

WorkerPool& WorkerPool::shared(unsigned threads) {
  // Made once and never destroyed: its threads may still wait on it while
  // the process exits.
  static WorkerPool* pool = new WorkerPool(std::max(threads, 1u));
  return *pool;
}

WorkerPool::WorkerPool(unsigned threads) : threads_(threads) {
  // The threads start with the signals sent to the process blocked, so
  // that those reach the threads that expect them; the signals a fault
  // raises in the thread itself stay open.
  sigset_t sent;
  sigset_t before;
  sigfillset(&sent);
  for (int fault : {SIGBUS, SIGFPE, SIGILL, SIGSEGV}) sigdelset(&sent, fault);
  pthread_sigmask(SIG_SETMASK, &sent, &before);
  for (unsigned i = 0; i < threads_; ++i) {
    std::thread([this] { serve(); }).detach();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void WorkerPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    waiting_.store(jobs_.size(), std::memory_order_relaxed);
  }
  work_posted_.notify_one();
}

void WorkerPool::runEach(std::size_t count,
                         const std::function<void(std::size_t)>& each) {
  if (count == 0) return;
  // What the threads that help share with this call. A thread that starts
  // once every piece is claimed finds none left and leaves, touching
  // nothing of the call, which may have returned by then.
  struct Pieces {
    Pieces(std::size_t count, const std::function<void(std::size_t)>& each)
        : each(each), thrown(count), done(static_cast<std::ptrdiff_t>(count)) {}
    void run(std::size_t k) {
      try {
        each(k);
      } catch (...) {
        thrown[k] = std::current_exception();
      }
      done.count_down();
    }
    void runUnclaimed() {
      for (std::size_t k = next++; k < thrown.size(); k = next++) run(k);
    }
    const std::function<void(std::size_t)>& each;
    std::vector<std::exception_ptr> thrown;
    std::latch done;
    std::atomic<std::size_t> next{1};
  };
  auto pieces = std::make_shared<Pieces>(count, each);
  std::size_t helpers = std::min<std::size_t>(count - 1, threads_);
  for (std::size_t i = 0; i < helpers; ++i) {
    post([pieces] { pieces->runUnclaimed(); });
  }
  pieces->run(0);
  pieces->runUnclaimed();
  pieces->done.wait();
  for (const std::exception_ptr& error : pieces->thrown) {
    if (error) std::rethrow_exception(error);
  }
}

void WorkerPool::serve() {
  // A run hands out its pieces of work in bursts a fraction of a
  // millisecond apart; a thread that has just finished watches that long
  // for the next before it sleeps, since waking a sleeping thread costs the
  // poster a system call and the thread the time the scheduler takes.
  constexpr auto kWatch = std::chrono::microseconds(200);
  for (;;) {
    auto until = std::chrono::steady_clock::now() + kWatch;
    while (!awaitsJob() && std::chrono::steady_clock::now() < until) {
      for (int i = 0; i < 64 && !awaitsJob(); ++i) pause();
    }
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      work_posted_.wait(lock, [this] { return !jobs_.empty(); });
      job = std::move(jobs_.front());
      jobs_.pop_front();
      waiting_.store(jobs_.size(), std::memory_order_relaxed);
    }
    job();
  }
}

unsigned sharingThreads() {
  constexpr unsigned kMostThreads = 8;
  // The processors this process may run on (taskset and containers may
  // allow fewer than the machine has), else the machine's.
  unsigned processors = std::thread::hardware_concurrency();
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    processors = static_cast<unsigned>(CPU_COUNT(&allowed));
  }
  return std::clamp(processors, 1u, kMostThreads);
}

}  // namespace vitae
