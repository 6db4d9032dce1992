#include "core/working_tree_scan.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base_meta_rebuild.h"
#include "core/directory_probe.h"
#include "core/seen_records.h"

namespace fs = std::filesystem;

namespace {

enum class PathState { EXISTS, GONE, UNKNOWN };

// A dangling link counts as there, as the walk lists it. A query that fails for another reason
// than a missing entry says nothing, and callers then change nothing.
PathState pathState(const fs::path& path) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) return PathState::GONE;
  return ec ? PathState::UNKNOWN : PathState::EXISTS;
}

bool samePath(const fs::path& recorded, std::string_view relativePath) {
  return recorded.native() == relativePath || recorded == fs::path(relativePath);
}

// Sorts a walk's entries against the records. The entries found at their recorded path go
// first: the walk saw those paths, so neither a record found elsewhere nor the missing-file check
// needs a status query for them. The others then follow in walk order, as they would one by one.
class EntrySorter {
 public:
  EntrySorter(Wumbix::Refresher& refresher, const NodeCache& nodeCache, const fs::path& dir)
      : refresher_(refresher), nodeCache_(nodeCache), dir_(dir) {}

  void sort(const TreeListing& listing) {
    seen_.reserve(listing.size());
    // No reserve for the findings: they must grow one entry at a time, as without this pass,
    // since their iteration order is what the slots report.
    for (const TreeEntry& entry : listing) sortInPlace(entry);
    for (const auto& [entry, record] : away_) sortAway(*entry, *record);
  }

  // missing := the file records whose path is gone, less the moved ones.
  void collectMissing() { collectMissingIn(nodeCache_, nullptr); }

  // The same, and on the way each file record of cache (the sorter's own, here writable) gets its
  // directory flag: the walk's where it listed the record's path, a status query's elsewhere.
  void collectMissingSettingDirectoryFlags(NodeCache& cache) {
    DirectoryProbe isDirectory(dir_);
    collectMissingIn(cache, &isDirectory);
  }

 private:
  void sortInPlace(const TreeEntry& entry) {
    std::string name(entry.name());
    auto it = nodeCache_.find(name);
    if (it == nodeCache_.end()) {
      refresher_.untracked.try_emplace(std::move(name), entry.relativePath);
    } else if (samePath(it->second.path, entry.relativePath)) {
      refresher_.present.insert(std::move(name));
      seen_.insert(&it->second, entry.isDirectory);
    } else {
      away_.emplace_back(&entry, &it->second);
    }
  }

  void sortAway(const TreeEntry& entry, const DoodleRecord& record) {
    std::string name(entry.name());
    if (refresher_.moved.count(name) || exists(record)) {
      refresher_.conflicts.try_emplace(std::move(name), entry.relativePath);
    } else {
      refresher_.moved.emplace(std::move(name), entry.relativePath);
    }
  }

  template <typename Cache>
  void collectMissingIn(Cache& cache, const DirectoryProbe* isDirectory) {
    std::unordered_set<std::string> missing;
    for (auto& [id, record] : cache) {
      if (record.abstract) continue;
      std::optional<bool> seen = seen_.find(&record);
      if constexpr (!std::is_const_v<Cache>) {
        if (isDirectory) record.directory = seen ? *seen : (*isDirectory)(record.path.native());
      }
      if (!seen && pathState(dir_ / record.path) == PathState::GONE) missing.insert(id);
    }
    for (const auto& [id, path] : refresher_.moved) missing.erase(id);
    refresher_.missing = std::move(missing);
  }

  // Whether the record's path may still be there; only a path known to be gone is not.
  bool exists(const DoodleRecord& record) const {
    if (seen_.find(&record)) return true;
    return pathState(dir_ / record.path) != PathState::GONE;
  }

  Wumbix::Refresher& refresher_;
  const NodeCache& nodeCache_;
  const fs::path& dir_;
  SeenRecords seen_;
  std::vector<std::pair<const TreeEntry*, const DoodleRecord*>> away_;
};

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
                            fs::file_time_type previousTime, fs::file_time_type& cacheTime,
                            Wumbix::Refresher& refresher) {
  return refreshWorkspace(graph, nodeCache, dir, previousTime, cacheTime, refresher,
                          walkWorkingTree(dir), DirectoryFlags::LOOK_UP);
}

ResultCode refreshWorkspace(Wumbix::Mpg& graph, NodeCache& nodeCache, const fs::path& dir,
                            fs::file_time_type /*previousTime*/, fs::file_time_type& cacheTime,
                            Wumbix::Refresher& refresher, TreeListing listing,
                            DirectoryFlags directoryFlags) {
  {
    // Scoped, so that the sorter's tables are gone before the model grows.
    EntrySorter sorter(refresher, nodeCache, dir);
    sorter.sort(listing);
    if (directoryFlags == DirectoryFlags::LEFT_FOR_REFRESH) {
      sorter.collectMissingSettingDirectoryFlags(nodeCache);
    } else {
      sorter.collectMissing();
    }
  }
  applyMoves(nodeCache, refresher);
  addUntracked(nodeCache, refresher);
  cacheTime = fs::file_time_type::clock::now();
  callSlots(refresher);
  rebuildBaseLayer(graph, nodeCache, std::move(listing));
  rebuildMetaLayer(graph);
  return OK;
}

void scanWorkingTree(Wumbix::Refresher& refresher, const NodeCache& nodeCache,
                     const fs::path& dir) {
  scanWorkingTree(refresher, nodeCache, dir, walkWorkingTree(dir));
}

void scanWorkingTree(Wumbix::Refresher& refresher, const NodeCache& nodeCache, const fs::path& dir,
                     const TreeListing& listing) {
  EntrySorter sorter(refresher, nodeCache, dir);
  sorter.sort(listing);
  sorter.collectMissing();
}

void collectMissingFiles(Wumbix::Refresher& refresher, const NodeCache& nodeCache,
                         const fs::path& dir) {
  EntrySorter(refresher, nodeCache, dir).collectMissing();
}
