#include "base/crew.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

namespace vitae {
namespace {

// Each helper runs its own share once, and wait() sees all of them done.
TEST(CrewTest, EachHelperRunsItsShareOnce) {
  for (std::size_t helpers : {0u, 1u, 5u}) {
    SCOPED_TRACE(helpers);
    Crew crew(helpers);
    ASSERT_EQ(crew.size(), helpers);
    std::vector<std::atomic<int>> runs(helpers + 1);
    crew.start([&](std::size_t k) { ++runs.at(k); });
    crew.wait();
    EXPECT_EQ(runs[0], 0);
    for (std::size_t k = 1; k <= helpers; ++k) EXPECT_EQ(runs[k], 1) << k;
  }
}

// A crew given no task lets its threads go when it ends.
TEST(CrewTest, EndsWithoutATask) {
  std::atomic<int> runs = 0;
  {
    Crew crew(3);
    EXPECT_EQ(crew.size(), 3u);
  }
  Crew crew(2);
  crew.start([&](std::size_t) { ++runs; });
  crew.start([&](std::size_t) { runs += 10; });  // a second task is ignored
  crew.wait();
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace vitae
