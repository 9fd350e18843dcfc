// Readies the heap of a process that is about to allocate a great deal (a
// large résumé decoded into its model, then rendered), so that the kernel
// backs the part filled at once with huge pages where it offers them on
// request (transparent huge pages in "madvise" mode): touching it then
// takes one page fault per 2 MB instead of one per 4 KB. The space stays
// with the process until it ends. Process-wide; meant for the one-shot run,
// never for the service.
#pragma once

#include <cstddef>

namespace vitae {

// Grows the heap by about `bytes` and marks for huge pages the first
// `dense` of them, which the allocations that come next fill whole; the
// rest, filled piece by piece, keeps small pages, so that no huge page
// used in part adds to the peak memory. Threads that help the run then
// share a few heaps rather than each growing one of its own. Does nothing
// below a few huge pages of `bytes`; marks nothing where the system offers
// none, or for a `dense` part below one huge page.
void readyHeapFor(std::size_t bytes, std::size_t dense);

}  // namespace vitae
