#include "cli/huge_page_allocator.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {

// Under the address sanitizer every buffer comes from the heap, where the sanitizer watches it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool WATCHED_HEAP = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool WATCHED_HEAP = true;
#else
constexpr bool WATCHED_HEAP = false;
#endif
#else
constexpr bool WATCHED_HEAP = false;
#endif

constexpr std::size_t HUGE_PAGE = 2 << 20;

bool fromHeap(std::size_t bytes) { return WATCHED_HEAP || bytes < HUGE_PAGE; }

std::size_t mappedBytes(std::size_t bytes) { return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1); }

}  // namespace

void* allocateOnHugePages(std::size_t bytes) {
  if (fromHeap(bytes)) return ::operator new(bytes);
  const std::size_t size = mappedBytes(bytes);
  // One huge page more than needed, so that a boundary falls inside; the rest is given back.
  void* mapped =
      mmap(nullptr, size + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = start + size + HUGE_PAGE;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
  // Advice only: where the kernel refuses it, the buffer keeps its small pages.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void freeOnHugePages(void* buffer, std::size_t bytes) noexcept {
  if (buffer == nullptr) return;
  if (fromHeap(bytes)) {
    ::operator delete(buffer);
    return;
  }
  munmap(buffer, mappedBytes(bytes));
}
