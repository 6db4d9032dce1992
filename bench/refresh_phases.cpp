// Times the steps of loading and refreshing one workspace, in process, to show where start-up
// time goes. Build and run (after a build of wumbix_core in BUILD):
//   g++ -O2 -std=c++20 -I. bench/refresh_phases.cpp BUILD/libwumbix_core.a -o BUILD/refresh_phases
//   BUILD/refresh_phases TREE
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

#include "bench/silent_refresher.h"
#include "core/base_meta_rebuild.h"
#include "core/connectome_file.h"
#include "core/node_cache_file.h"
#include "core/session.h"
#include "core/tree_walk.h"
#include "core/working_tree_scan.h"

namespace {

// The resident and peak resident sizes in KiB.
std::pair<long, long> residentKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  long rss = 0, hwm = 0;
  char line[256];
  while (status && std::fgets(line, sizeof line, status)) {
    std::sscanf(line, "VmRSS: %ld", &rss);
    std::sscanf(line, "VmHWM: %ld", &hwm);
  }
  if (status) std::fclose(status);
  return {rss, hwm};
}

void timed(const char* label, const std::function<void()>& step) {
  auto start = std::chrono::steady_clock::now();
  step();
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  auto [rss, hwm] = residentKiB();
  std::printf("%-25s %8.1f ms   rss %7.1f MiB  peak %7.1f MiB\n", label, took.count(), rss / 1024.0,
              hwm / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: refresh_phases TREE\n");
    return 2;
  }
  std::filesystem::path dir = std::filesystem::absolute(argv[1]);
  Session session(dir);
  std::string version;
  NodeCache lookedUp;
  timed("read node cache (stat)",
        [&] { readNodeCache(lookedUp, dir, session.cacheTime, version); });
  lookedUp = NodeCache();
  // As the REPL starts: the directory flags are left for the start-up refresh.
  timed("read node cache", [&] {
    readNodeCache(session.nodeCache, dir, session.cacheTime, version, nullptr,
                  DirectoryFlags::LEFT_FOR_REFRESH);
  });
  // As the REPL starts: "base" is left unread, the start-up refresh rebuilds it from the walk.
  timed("read connectome (no base)", [&] { readConnectome(session.connectome, dir, {BASE}); });
  TreeListing listing;
  timed("walk", [&] { listing = walkWorkingTree(dir); });
  SilentRefresher scan;
  timed("scan (given the walk)",
        [&] { scanWorkingTree(scan, session.nodeCache, dir, listing, session.cacheTime); });
  timed("rebuild base", [&] { rebuildBaseLayer(session.connectome, session.nodeCache, listing); });
  timed("rebuild meta", [&] { rebuildMetaLayer(session.connectome); });
  SilentRefresher whole;
  timed("whole start-up refresh", [&] {
    refreshWorkspace(session.connectome, session.nodeCache, dir, session.cacheTime,
                     session.cacheTime, whole, walkWorkingTree(dir),
                     DirectoryFlags::LEFT_FOR_REFRESH);
  });
  std::printf("%zu entries, %zu records, %zu present, %zu modified\n", listing.size(),
              session.nodeCache.size(), whole.present.size(), whole.modified.size());
  return 0;
}
