/*
 * Tests the shared worker pool: that it is created once, that posted jobs run on other threads
 * with the stop signals blocked, and that runEach() finishes its whole range before reporting a
 * failure. Both tests use the same process-wide pool, so the size asked for in a later call has no
 * effect on it.
 */
#include "base/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <csignal>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vitae {
namespace {

TEST(WorkerPoolTest, RunsJobsOnThreadsThatBlockSignals) {
  WorkerPool& pool = WorkerPool::shared(3);
  EXPECT_EQ(&WorkerPool::shared(5), &pool);
  EXPECT_GE(pool.threads(), 1u);
  std::promise<std::pair<std::thread::id, bool>> seen;
  pool.post([&] {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    seen.set_value(
        {std::this_thread::get_id(),
         sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1});
  });
  auto [id, blocked] = seen.get_future().get();
  EXPECT_NE(id, std::this_thread::get_id());
  EXPECT_TRUE(blocked);
  // The caller's own mask is left as it was.
  sigset_t mine;
  pthread_sigmask(SIG_SETMASK, nullptr, &mine);
  EXPECT_EQ(sigismember(&mine, SIGINT), 0);
}

TEST(WorkerPoolTest, RunEachRunsAllAndRethrowsTheFirstFailure) {
  WorkerPool& pool = WorkerPool::shared(3);
  std::vector<std::atomic<int>> runs(20);
  try {
    pool.runEach(runs.size(), [&](std::size_t k) {
      ++runs[k];
      // Two jobs throw, in an order that depends on scheduling. The failure of the lowest index,
      // 7, must be the one rethrown, even if 12 fails earlier.
      if (k == 12 || k == 7) throw std::runtime_error(std::to_string(k));
    });
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "7");
  }
  for (const std::atomic<int>& count : runs) EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace vitae
