// The last-write times of a walk's entries, queried on threads beside the caller's work.
#ifndef WUMBIX_CORE_LAST_WRITE_TIMES_H_
#define WUMBIX_CORE_LAST_WRITE_TIMES_H_

#include <atomic>
#include <filesystem>
#include <future>
#include <vector>

#include "core/tree_walk.h"

// The status queries of a large tree, one system call an entry, take longer than the walk
// itself; spread over a few threads, they finish while the caller sorts the same entries.
class LastWriteTimes {
 public:
  // Starts the queries for every entry of listing, a walk of dir. listing must stay unchanged
  // until get() has returned; with no thread to be had, get() makes the queries itself.
  LastWriteTimes(const TreeListing& listing, const std::filesystem::path& dir);
  ~LastWriteTimes();
  LastWriteTimes(const LastWriteTimes&) = delete;
  LastWriteTimes& operator=(const LastWriteTimes&) = delete;

  // Waits for the queries and returns the times in the listing's order. A link's time is that of
  // what it leads to, where a write through it lands (a dangling link's own); an entry whose
  // status can't be queried gets the earliest time there is.
  const std::vector<std::filesystem::file_time_type>& get();

 private:
  void queryBlocks();

  const TreeListing& listing_;
  int rootFd_;
  std::vector<std::filesystem::file_time_type> times_;
  std::atomic<std::size_t> nextBlock_{0};
  std::vector<std::future<void>> workers_;
  bool done_ = false;
};

#endif  // WUMBIX_CORE_LAST_WRITE_TIMES_H_
