#include "system/huge_heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vitae {

void readyHeapFor(std::size_t bytes, std::size_t dense) {
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  // Smaller runs fault little; they gain nothing worth a system call.
  if (bytes < 4 * kHugePage) return;
  // The allocator takes the padding as an int.
  bytes = std::min(bytes, std::size_t{1} << 30);
  // Large blocks come from the heap rather than mappings of their own (up
  // to the allocator's ceiling), and the heap keeps what is freed, so the
  // space marked below is the space that later allocations use.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, INT32_MAX);
  // A heap per helper thread would keep what that thread frees to itself;
  // two heaps among all threads keep the peak near that of one thread,
  // and their locks are rarely wanted at once, as most allocations are
  // served from each thread's own cache.
  mallopt(M_ARENA_MAX, 2);
  // One small allocation grows the heap by the padding asked for (volatile,
  // so that the compiler cannot drop an allocation nobody reads).
  auto first = reinterpret_cast<std::uintptr_t>(sbrk(0));
  mallopt(M_TOP_PAD, static_cast<int>(bytes));
  void* volatile probe = std::malloc(kHugePage);
  mallopt(M_TOP_PAD, 128 << 10);
  auto last = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::free(probe);
  std::uintptr_t start = (first + kHugePage - 1) & ~(kHugePage - 1);
  std::uintptr_t end = std::min(last, first + dense) & ~(kHugePage - 1);
  // Without huge pages on offer the advice fails, and nothing changes.
  if (end > start) {
    madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
}

}  // namespace vitae
