/*
 * Checks the gate that limits how many renders run at once: a caller enters, is admitted, queued
 * or turned away, and must leave once for each admission. A call that may block runs on a thread
 * of its own, and waitForQueue confirms it is queued before the test goes on. The tests therefore
 * order their steps by the gate's own counters and not by sleeping for a guessed time.
 */
#include "server/render_gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

namespace vitae {
namespace {

using Entry = RenderGate::Entry;
using namespace std::chrono_literals;

// Waits (boundedly) until `gate` has `queued` requests waiting.
void waitForQueue(const RenderGate& gate, size_t queued) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (gate.queued() != queued &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(gate.queued(), queued);
}

TEST(RenderGateTest, AdmitsUpToTheSlotsThenQueuesThenRefuses) {
  RenderGate gate(2, 1, 10s);
  EXPECT_EQ(gate.enter({}), Entry::Admitted);
  EXPECT_EQ(gate.enter({}), Entry::Admitted);
  // With both slots taken this call blocks, so it needs another thread; it fills the single queue
  // place that makes the next call QueueFull.
  auto waiting = std::async(std::launch::async, [&] { return gate.enter({}); });
  waitForQueue(gate, 1);
  EXPECT_EQ(gate.enter({}), Entry::QueueFull);
  EXPECT_EQ(gate.running(), 2u);
  // Frees one slot for the waiter, so running goes back to 2 and the queue to 0.
  gate.leave();
  EXPECT_EQ(waiting.get(), Entry::Admitted);
  EXPECT_EQ(gate.running(), 2u);
  EXPECT_EQ(gate.queued(), 0u);
  gate.leave();
  gate.leave();
  EXPECT_EQ(gate.running(), 0u);
}

TEST(RenderGateTest, AWaitEndsAtItsBoundOrWhenTheCallerGivesUp) {
  RenderGate gate(1, 4, 200ms);
  ASSERT_EQ(gate.enter({}), Entry::Admitted);
  // Nobody leaves, so this returns only when the 200 ms bound runs out.
  EXPECT_EQ(gate.enter({}), Entry::WaitedTooLong);
  std::atomic<bool> leave{false};
  auto giving_up = std::async(std::launch::async, [&] {
    return gate.enter([&] { return leave.load(); });
  });
  waitForQueue(gate, 1);
  leave = true;
  EXPECT_EQ(giving_up.get(), Entry::GaveUp);
  EXPECT_EQ(gate.queued(), 0u);
  EXPECT_EQ(gate.running(), 1u);
  gate.leave();
}

TEST(RenderGateTest, ServesTheQueueInOrderOfArrival) {
  RenderGate gate(1, 8, 10s);
  ASSERT_EQ(gate.enter({}), Entry::Admitted);
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::future<void>> waiters;
  for (int i = 0; i < 5; ++i) {
    waiters.push_back(std::async(std::launch::async, [&, i] {
      ASSERT_EQ(gate.enter({}), Entry::Admitted);
      {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(i);
      }
      gate.leave();
    }));
    // Starting the next thread only once i + 1 callers are queued fixes the order of arrival;
    // thread start-up order alone would not.
    waitForQueue(gate, static_cast<size_t>(i + 1));
  }
  gate.leave();
  for (auto& waiter : waiters) waiter.get();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
}  // namespace vitae
