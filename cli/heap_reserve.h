// Growing the process's heap ahead of a large model.
#ifndef WUMBIX_CLI_HEAP_RESERVE_H_
#define WUMBIX_CLI_HEAP_RESERVE_H_

#include <cstddef>

// Grows the heap by about bytes in one step and asks the kernel to back that part with huge
// pages, so that a model of many small nodes costs few page faults and, above all, few TLB misses
// when its hash maps are walked. Pages are taken only as they are used; the heap is not trimmed
// below the reserve. Does nothing for a reserve under a few huge pages. Call it before any other
// thread starts.
void reserveHeap(std::size_t bytes);

#endif  // WUMBIX_CLI_HEAP_RESERVE_H_
