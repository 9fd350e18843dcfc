/*
 * Checks how HandlerThreads grows to its cap and how it stops. Promises hold jobs at known points,
 * so the checks don't depend on how fast threads run.
 */
#include "server/handler_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace vitae {
namespace {

TEST(HandlerThreadsTest, StartsThreadsAsJobsWaitUpToItsCap) {
  HandlerThreads pool(3);
  std::promise<void> release;
  // A shared future lets all the blocked jobs wait on the one promise.
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0}, done{0};
  for (int i = 0; i < 5; ++i) {
    pool.post([&] {
      ++started;
      released.wait();
      ++done;
    });
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (started < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(started, 3);  // the other two wait for a thread
  EXPECT_EQ(pool.threads(), 3u);
  release.set_value();
  while (done < 5 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(done, 5);
  EXPECT_EQ(pool.threads(), 3u);
}

TEST(HandlerThreadsTest, StopWaitsForTheRunningJobAndDropsLaterPosts) {
  HandlerThreads pool(1);
  std::promise<void> running, release;
  std::atomic<bool> finished{false};
  pool.post([&] {
    running.set_value();
    release.get_future().wait();
    finished = true;
  });
  // Waiting until the job runs makes stop() meet a running job, not a queued one. stop() needs its
  // own thread, since it blocks until the job ends and the job ends only after the release below.
  running.get_future().wait();
  auto stopped = std::async(std::launch::async, [&] { pool.stop(); });
  release.set_value();
  stopped.get();
  EXPECT_TRUE(finished);
  std::atomic<int> later{0};
  pool.post([&] { ++later; });  // no thread is left to run it
  pool.stop();
  EXPECT_EQ(later, 0);
  EXPECT_EQ(pool.threads(), 1u);
}

}  // namespace
}  // namespace vitae
