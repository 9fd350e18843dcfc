#include "system/huge_heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace vitae {
namespace {

// The VmFlags line of the mapping of this process that holds `address`, or
// "" when none does.
std::string flagsOfMappingAt(const void* address) {
  auto at = reinterpret_cast<std::uintptr_t>(address);
  std::ifstream maps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(maps, line)) {
    std::uintptr_t from = 0;
    std::uintptr_t to = 0;
    char dash = 0;
    std::istringstream range(line);
    if (range >> std::hex >> from >> dash >> to && dash == '-') {
      inside = from <= at && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return "";
}

bool systemOffersHugePages() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(setting, text);
  return text.find("[never]") == std::string::npos && !text.empty();
}

// The block a large run allocates first after readying the heap lies in
// memory marked for huge pages, and is as usable as any; what comes after
// it keeps small pages.
TEST(HugeHeapTest, TheFirstBlockLiesInMemoryMarkedForHugePages) {
  if (!systemOffersHugePages()) GTEST_SKIP() << "no transparent huge pages";
  constexpr std::size_t kBlock = std::size_t{16} << 20;
  readyHeapFor(std::size_t{64} << 20, kBlock);
  auto* block = static_cast<unsigned char*>(std::malloc(kBlock));
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xA5, kBlock);
  EXPECT_EQ(block[0], 0xA5);
  EXPECT_EQ(block[kBlock - 1], 0xA5);
  std::string flags = flagsOfMappingAt(block + kBlock / 2);
  EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
  auto* later = static_cast<unsigned char*>(std::malloc(kBlock));
  ASSERT_NE(later, nullptr);
  flags = flagsOfMappingAt(later + kBlock / 2);
  EXPECT_EQ(flags.find(" hg"), std::string::npos) << flags;
  std::free(later);
  std::free(block);
}

// Small runs are left as they are: the heap does not grow.
TEST(HugeHeapTest, SmallRunsLeaveTheHeapAlone) {
  void* end = sbrk(0);
  readyHeapFor(std::size_t{2} << 20, std::size_t{1} << 20);
  EXPECT_EQ(sbrk(0), end);
}

}  // namespace
}  // namespace vitae
