#include "base/crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

namespace vitae {
namespace {

// Each helper runs its own share of each task once, and wait() sees all of
// them done.
TEST(CrewTest, EachHelperRunsItsShareOfEachTaskOnce) {
  for (std::size_t helpers : {0u, 1u, 5u}) {
    SCOPED_TRACE(helpers);
    Crew crew(helpers);
    ASSERT_EQ(crew.size(), helpers);
    std::vector<std::atomic<int>> runs(helpers + 1);
    crew.start([&](std::size_t k) { ++runs.at(k); });
    crew.wait();
    crew.start([&](std::size_t k) { runs.at(k) += 10; });
    crew.wait();
    EXPECT_EQ(runs[0], 0);
    for (std::size_t k = 1; k <= helpers; ++k) EXPECT_EQ(runs[k], 11) << k;
  }
}

// A crew that ends waits for the task under way, and one given no task
// lets its threads go.
TEST(CrewTest, EndsAfterItsTask) {
  std::atomic<int> runs = 0;
  {
    Crew idle(3);
    EXPECT_EQ(idle.size(), 3u);
    Crew crew(4);
    crew.start([&](std::size_t) { ++runs; });
  }
  EXPECT_EQ(runs, 4);
}

}  // namespace
}  // namespace vitae
