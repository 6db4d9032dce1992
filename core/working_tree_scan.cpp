#include "core/working_tree_scan.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base_meta_rebuild.h"

namespace fs = std::filesystem;

namespace {

// The records this scan found at their recorded path; those exist, so the missing-file check
// needs no status query for them. Sorted before it is searched.
using SeenRecords = std::vector<const DoodleRecord*>;

enum class PathState { EXISTS, GONE, UNKNOWN };

// A dangling link counts as there, as the walk lists it. A query that fails for another reason
// than a missing entry says nothing, and callers then change nothing.
PathState pathState(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return PathState::GONE;
  return ec ? PathState::UNKNOWN : PathState::EXISTS;
}

bool samePath(const fs::path& recorded, const std::string& relativePath) {
  return recorded.native() == relativePath || recorded == fs::path(relativePath);
}

void sortEntry(Wumbix::Refresher& refresher, const NodeCache& nodeCache, const fs::path& dir,
               const TreeEntry& entry, SeenRecords& seen) {
  std::string name(entry.name());
  auto it = nodeCache.find(name);
  if (it == nodeCache.end()) {
    refresher.untracked.try_emplace(std::move(name), entry.relativePath);
    return;
  }
  const DoodleRecord& record = it->second;
  if (samePath(record.path, entry.relativePath)) {
    refresher.present.insert(std::move(name));
    seen.push_back(&record);
  } else if (refresher.moved.count(name) || pathState(dir / record.path) != PathState::GONE) {
    refresher.conflicts.try_emplace(std::move(name), entry.relativePath);
  } else {
    refresher.moved.emplace(std::move(name), entry.relativePath);
  }
}

void collectMissing(Wumbix::Refresher& refresher, const NodeCache& nodeCache, const fs::path& dir,
                    SeenRecords& seen) {
  std::sort(seen.begin(), seen.end());
  std::unordered_set<std::string> missing;
  for (const auto& [id, record] : nodeCache) {
    if (record.abstract || std::binary_search(seen.begin(), seen.end(), &record)) continue;
    if (pathState(dir / record.path) == PathState::GONE) missing.insert(id);
  }
  for (const auto& [id, path] : refresher.moved) missing.erase(id);
  refresher.missing = std::move(missing);
}

// A moved abstract doodle turns into a file doodle; its other flags stay.
void applyMoves(NodeCache& nodeCache, const Wumbix::Refresher& refresher) {
  for (const auto& [id, path] : refresher.moved) {
    auto it = nodeCache.find(id);
    if (it == nodeCache.end()) continue;
    it->second.path = path;
    it->second.abstract = false;
  }
}

// A directory's flag is left false here; the node-cache reader sets it on the next load.
void addUntracked(NodeCache& nodeCache, const Wumbix::Refresher& refresher) {
  for (const auto& [id, path] : refresher.untracked) {
    DoodleRecord record;
    record.abstract = false;
    record.path = path;
    record.name = id;
    nodeCache.emplace(id, std::move(record));
  }
}

void callSlots(Wumbix::Refresher& refresher) {
  refresher.handleMissing();
  refresher.handleModified();
  refresher.handleMoved();
  refresher.handleUntracked();
}

}  // namespace

ResultCode refreshWorkspace(Wumbix::Mpg& graph, NodeCache& nodeCache, const fs::path& dir,
                            fs::file_time_type /*previousTime*/, fs::file_time_type& cacheTime,
                            Wumbix::Refresher& refresher) {
  TreeListing listing = walkWorkingTree(dir);
  scanWorkingTree(refresher, nodeCache, dir, listing);
  applyMoves(nodeCache, refresher);
  addUntracked(nodeCache, refresher);
  cacheTime = fs::file_time_type::clock::now();
  callSlots(refresher);
  rebuildBaseLayer(graph, nodeCache, listing);
  rebuildMetaLayer(graph);
  return OK;
}

void scanWorkingTree(Wumbix::Refresher& refresher, const NodeCache& nodeCache,
                     const fs::path& dir) {
  scanWorkingTree(refresher, nodeCache, dir, walkWorkingTree(dir));
}

void scanWorkingTree(Wumbix::Refresher& refresher, const NodeCache& nodeCache, const fs::path& dir,
                     const TreeListing& listing) {
  SeenRecords seen;
  seen.reserve(listing.size());
  refresher.present.reserve(refresher.present.size() + listing.size());
  for (const TreeEntry& entry : listing) sortEntry(refresher, nodeCache, dir, entry, seen);
  collectMissing(refresher, nodeCache, dir, seen);
}

void collectMissingFiles(Wumbix::Refresher& refresher, const NodeCache& nodeCache,
                         const fs::path& dir) {
  SeenRecords none;
  collectMissing(refresher, nodeCache, dir, none);
}
