// Readies the heap of a process that is about to allocate a great deal in
// small pieces (a large résumé decoded into its model), so that the kernel
// backs that memory with huge pages where it offers them on request
// (transparent huge pages in "madvise" mode): touching it then takes one
// page fault per 2 MB instead of one per 4 KB, which is most of the system
// time of a large run. The space stays with the process until it ends.
// Process-wide; meant for the one-shot run, never for the service.
#pragma once

#include <cstddef>

namespace vitae {

// Grows the heap by about `bytes` and marks the grown part for huge pages;
// does nothing below a few huge pages, or where the system offers none.
void readyHeapFor(std::size_t bytes);

}  // namespace vitae
