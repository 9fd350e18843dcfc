// Faulting in memory ahead of its first use, on several threads at once.
// The first write to each page of fresh memory costs the thread a page
// fault, which on some machines (virtual ones above all) costs ten times
// what filling the page does; a thread about to fill a large block for
// the first time can have the pool take those faults at once instead.
#pragma once

#include <cstddef>
#include <vector>

#include "base/worker_pool.h"

namespace vitae {

// Faults in the pages that lie wholly within the `bytes` at `data`, their
// contents unchanged, sharing them out among the pool's threads and the
// caller's; returns when all are in. Does nothing for less than a quarter
// megabyte, or where the system cannot.
void prefault(void* data, std::size_t bytes, WorkerPool& pool);

// Resizes `list` to `count` elements, the memory of the new ones faulted
// in by prefault() before they are made.
template <class T>
void resizePrefaulted(std::vector<T>& list, std::size_t count,
                      WorkerPool& pool) {
  if (count > list.size()) {
    list.reserve(count);
    prefault(list.data() + list.size(), (count - list.size()) * sizeof(T),
             pool);
  }
  list.resize(count);
}

}  // namespace vitae
