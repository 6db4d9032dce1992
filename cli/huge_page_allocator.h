// An allocator for buffers of megabytes that are filled as soon as they are made.
#ifndef WUMBIX_CLI_HUGE_PAGE_ALLOCATOR_H_
#define WUMBIX_CLI_HUGE_PAGE_ALLOCATOR_H_

#include <cstddef>

// A buffer of a huge page or more is mapped on its own at a huge page's boundary and advised onto
// huge pages, so that filling it costs a page fault each 2 MiB instead of each 4 KiB. Smaller ones
// come from the heap.
void* allocateOnHugePages(std::size_t bytes);
// Frees what allocateOnHugePages(bytes) returned, given the same bytes.
void freeOnHugePages(void* buffer, std::size_t bytes) noexcept;

template <typename T>
struct HugePageAllocator {
  using value_type = T;

  HugePageAllocator() = default;
  template <typename U>
  explicit HugePageAllocator(const HugePageAllocator<U>&) {}

  T* allocate(std::size_t count) { return static_cast<T*>(allocateOnHugePages(count * sizeof(T))); }
  void deallocate(T* buffer, std::size_t count) noexcept {
    freeOnHugePages(buffer, count * sizeof(T));
  }

  template <typename U>
  bool operator==(const HugePageAllocator<U>&) const {
    return true;
  }
};

#endif  // WUMBIX_CLI_HUGE_PAGE_ALLOCATOR_H_
