#include "core/last_write_times.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <thread>

#include "core/file_time.h"

namespace fs = std::filesystem;

namespace {

// Entries a worker takes at a time: enough that the shared counter is rarely touched, few enough
// that the workers finish together.
constexpr std::size_t BLOCK = 512;
// Eight measured no faster than four on a tree of 100 000 files.
constexpr unsigned MAX_THREADS = 4;

fs::file_time_type lastWriteOf(int rootFd, const std::string& path) {
  struct stat st;
  if (fstatat(rootFd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return fs::file_time_type::min();
  if (S_ISLNK(st.st_mode)) {
    struct stat target;
    if (fstatat(rootFd, path.c_str(), &target, 0) == 0) return fileTimeOf(target.st_mtim);
  }
  return fileTimeOf(st.st_mtim);
}

}  // namespace

LastWriteTimes::LastWriteTimes(const TreeListing& listing, const fs::path& dir)
    : listing_(listing), rootFd_(-1), times_(listing.size(), fs::file_time_type::min()) {
  rootFd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd_ < 0) return;
  std::size_t blocks = (listing.size() + BLOCK - 1) / BLOCK;
  if (blocks < 2) return;  // fewer queries than a thread is worth starting for: get() makes them
  unsigned threads = std::min({MAX_THREADS, std::max(1u, std::thread::hardware_concurrency()),
                               static_cast<unsigned>(std::min<std::size_t>(blocks, MAX_THREADS))});
  try {
    for (unsigned i = 0; i < threads; ++i) {
      workers_.push_back(std::async(std::launch::async, [this] { queryBlocks(); }));
    }
  } catch (const std::system_error&) {
    // Fewer threads, or none: get() takes what is left.
  }
}

LastWriteTimes::~LastWriteTimes() { get(); }

const std::vector<fs::file_time_type>& LastWriteTimes::get() {
  if (done_) return times_;
  if (rootFd_ >= 0) {
    queryBlocks();
    for (std::future<void>& worker : workers_) worker.wait();
    close(rootFd_);
  }
  done_ = true;
  return times_;
}

void LastWriteTimes::queryBlocks() {
  std::string path;
  for (;;) {
    std::size_t begin = nextBlock_.fetch_add(1, std::memory_order_relaxed) * BLOCK;
    if (begin >= times_.size()) return;
    std::size_t end = std::min(begin + BLOCK, times_.size());
    for (std::size_t i = begin; i < end; ++i) {
      path.assign(listing_[i].relativePath);  // a view into the listing, not ended by a NUL
      times_[i] = lastWriteOf(rootFd_, path);
    }
  }
}
