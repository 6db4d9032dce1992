// Growing the process's heap ahead of a large model, and huge pages for large buffers.
#ifndef WUMBIX_CLI_HEAP_RESERVE_H_
#define WUMBIX_CLI_HEAP_RESERVE_H_

#include <cstddef>
#include <filesystem>

// Grows the heap by about bytes in one step and asks the kernel to back that part with huge
// pages, so that a model of many small nodes costs few page faults and, above all, few TLB misses
// when its hash maps are walked. Pages are taken only as they are used; the heap is not trimmed
// below the reserve. Does nothing for a reserve under a few huge pages. Call it before any other
// thread starts.
void reserveHeap(std::size_t bytes);

// About what the model of dir's node-cache file takes at its peak: a small multiple of the file,
// whose lines are short. 0 when there is no file.
std::size_t modelBytesFor(const std::filesystem::path& dir);

// Asks the kernel to back the whole huge pages within [start, start + bytes) with huge pages, for
// a buffer of megabytes about to be filled that can't come from HugePageAllocator: one page fault
// each 2 MiB instead of each 4 KiB. Advice only; nothing changes where the kernel refuses it.
void adviseHugePages(const void* start, std::size_t bytes);

#endif  // WUMBIX_CLI_HEAP_RESERVE_H_
