/*
 * Checks that touching memory ahead of use changes no contents, and that the resize built on it
 * keeps and creates elements as a plain resize would.
 */
#include "system/prefault.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace vitae {
namespace {

// Faulting in leaves every byte as it was, whatever the block's alignment
// and size, written or fresh.
TEST(PrefaultTest, LeavesTheContentsAsTheyWere) {
  WorkerPool& pool = WorkerPool::shared(3);
  for (std::size_t size : {std::size_t{100}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    std::vector<unsigned char> block(size + 4096);
    for (std::size_t i = 0; i < block.size(); i += 511) {
      // The marks run from 1 to 251 and are never zero, so a cleared mark would show; i = 511
      // gives 10.
      block[i] = static_cast<unsigned char>(i % 251 + 1);
    }
    std::vector<unsigned char> before = block;
    // The odd offset makes an aligned start unlikely, and the 4096 spare bytes keep the range
    // inside the block.
    prefault(block.data() + 123, size, pool);
    EXPECT_EQ(block, before);
  }
}

TEST(PrefaultTest, ResizingKeepsTheOldElementsAndMakesNewOnes) {
  WorkerPool& pool = WorkerPool::shared(3);
  std::vector<std::vector<int>> list = {{1}, {2, 3}};
  resizePrefaulted(list, std::size_t{1} << 17, pool);
  ASSERT_EQ(list.size(), std::size_t{1} << 17);
  EXPECT_EQ(list[1], (std::vector<int>{2, 3}));
  EXPECT_TRUE(list.back().empty());
  // Shrinking must keep the front element.
  resizePrefaulted(list, 1, pool);
  EXPECT_EQ(list, (std::vector<std::vector<int>>{{1}}));
}

}  // namespace
}  // namespace vitae
