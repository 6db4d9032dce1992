#include "cli/heap_reserve.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "core/types.h"

namespace {

constexpr std::uintptr_t HUGE_PAGE = 2 << 20;
constexpr std::size_t DEFAULT_TOP_PAD = 128 << 10;
// Allocations up to this size come from the heap, so that the probe below grows it; larger ones
// are mapped on their own and given back whole when freed. The fixed value also stops the
// threshold from moving.
constexpr std::size_t MMAP_THRESHOLD = 1 << 20;
constexpr std::size_t PROBE = 512 << 10;

}  // namespace

void reserveHeap(std::size_t bytes) {
  if (bytes < 4 * HUGE_PAGE) return;
  mallopt(M_MMAP_THRESHOLD, MMAP_THRESHOLD);
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(std::min<std::size_t>(4 * bytes, 1u << 30)));
  mallopt(M_TOP_PAD, static_cast<int>(std::min<std::size_t>(bytes, 1u << 29)));
  auto start = reinterpret_cast<std::uintptr_t>(sbrk(0));
  // Volatile, so that the compiler can't drop the pair of calls.
  void* volatile probe = std::malloc(PROBE);
  auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
  std::free(probe);
  mallopt(M_TOP_PAD, DEFAULT_TOP_PAD);
  adviseHugePages(reinterpret_cast<void*>(start), end - start);
}

void adviseHugePages(const void* start, std::size_t bytes) {
  const auto begin = reinterpret_cast<std::uintptr_t>(start);
  const std::uintptr_t from = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::uintptr_t to = (begin + bytes) & ~(HUGE_PAGE - 1);
  // Advice only: where the kernel refuses it, the memory keeps its small pages.
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

std::size_t modelBytesFor(const std::filesystem::path& dir) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(dir / NODE_CACHE_PATH, ec);
  return ec ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, 1u << 26) * 40);
}
