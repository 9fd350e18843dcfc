#include "system/prefault.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace vitae {

void prefault(void* data, std::size_t bytes, WorkerPool& pool) {
  constexpr std::size_t kLeastBytes = std::size_t{1} << 18;
  if (bytes < kLeastBytes) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto begin =
      (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const auto end =
      (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  if (end <= begin) return;
  // Pieces of at least 64 KB, each a whole number of pages.
  std::size_t pieces = std::min<std::size_t>(
      pool.threads() + 1, std::max<std::size_t>(1, (end - begin) >> 16));
  std::size_t step = ((end - begin) / pieces + page - 1) & ~(page - 1);
  pool.runEach(pieces, [&](std::size_t k) {
    std::uintptr_t from = begin + k * step;
    std::uintptr_t to = std::min(end, from + step);
    // Kernels older than 5.14 refuse, and the pages fault in as used.
    if (from < to) {
      madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    }
  });
}

}  // namespace vitae
