#include "core/working_tree_scan.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/base_meta_rebuild.h"
#include "core/directory_probe.h"
#include "core/last_write_times.h"
#include "core/names.h"
#include "core/seen_records.h"
#include "core/tree_path.h"

namespace fs = std::filesystem;

namespace {

// Whether path lies inside one of the directories the walk could not list.
bool belowAny(const fs::path& path, const std::vector<fs::path>& directories) {
  const std::string& text = path.native();
  for (const fs::path& directory : directories) {
    const std::string& top = directory.native();
    if (text.size() > top.size() && text.starts_with(top) && text[top.size()] == '/') return true;
  }
  return false;
}

bool samePath(const fs::path& recorded, std::string_view relativePath) {
  return recorded.native() == relativePath || recorded == fs::path(relativePath);
}

// The file system stamps a write with a coarse clock that moves on at each tick of the system, so
// a write just after a time read from the file clock can carry a stamp before that time: up to a
// tick before, more when a tick comes late on a busy machine. Taking a few ticks off the time
// compared with keeps such a write; at worst an entry written just before is listed once more.
fs::file_time_type lessStampLag(fs::file_time_type time) {
  constexpr int TICKS = 4;
  timespec tick{};
  if (clock_getres(CLOCK_REALTIME_COARSE, &tick) != 0) return time;
  auto lag =
      TICKS * std::chrono::duration_cast<fs::file_time_type::duration>(
                  std::chrono::seconds(tick.tv_sec) + std::chrono::nanoseconds(tick.tv_nsec));
  return time < fs::file_time_type::min() + lag ? fs::file_time_type::min() : time - lag;
}

using FoundDirectories = std::unordered_set<std::string_view>;

// Sorts a walk's entries against the records. The entries found at their recorded path go
// first: the walk saw those paths, so neither a record found elsewhere nor the missing-file check
// needs a status query for them. The others then follow in walk order, as they would one by one.
class EntrySorter {
 public:
  // An entry found in place is modified when it was last written at or after since.
  EntrySorter(Wumbix::Refresher& refresher, const NodeCache& nodeCache, const fs::path& dir,
              fs::file_time_type since)
      : refresher_(refresher), nodeCache_(nodeCache), dir_(dir), since_(since) {}

  void sort(const TreeListing& listing) {
    seen_.reserve(listing.size());
    // No reserve for the findings: they must grow one entry at a time, as without this pass,
    // since their iteration order is what the slots report.
    for (std::size_t i = 0; i < listing.size(); ++i) sortInPlace(listing, i);
    for (const auto& [entry, record] : away_) sortAway(*entry, *record);
    refresher_.tooLong.assign(listing.tooLong.begin(), listing.tooLong.end());
  }

  // missing := the file records whose path is gone, less the moved ones and those below a
  // directory too deep to scan, whose contents the walk does not know.
  void collectMissing() { collectMissingIn(nodeCache_, nullptr); }

  // The same, and on the way each file record of cache (the sorter's own, here writable) that the
  // walk listed at its path gets the walk's directory flag: what was a file there may be a folder
  // now. With LEFT_FOR_REFRESH every other file record gets a status query's flag; with LOOK_UP
  // it keeps the one it has.
  void collectMissingSettingDirectoryFlags(NodeCache& cache, DirectoryFlags flags) {
    std::optional<DirectoryProbe> isDirectory;
    if (flags == DirectoryFlags::LEFT_FOR_REFRESH) isDirectory.emplace(dir_);
    collectMissingIn(cache, isDirectory ? &*isDirectory : nullptr);
  }

  // The ids of the moved and untracked entries that are directories, as views into the listing
  // sorted: they are valid while it is.
  FoundDirectories takeDirectories() { return std::move(directories_); }

  // modified := the entries of listing, sorted already, found in place and last written at or
  // after since; times holds one per entry of listing, in its order.
  void collectModified(const TreeListing& listing, const std::vector<fs::file_time_type>& times) {
    for (std::size_t i : inPlace_) {
      if (times[i] >= since_) refresher_.modified.emplace(listing[i].name());
    }
  }

 private:
  void sortInPlace(const TreeListing& listing, std::size_t index) {
    const TreeEntry& entry = listing[index];
    std::string name(entry.name());
    // The special doodles hold the map together and have no file: an entry of such a name is
    // taken for none of them.
    if (isSpecialDoodle(name)) {
      refresher_.conflicts.try_emplace(std::move(name), entry.relativePath);
      return;
    }
    auto it = nodeCache_.find(name);
    if (it == nodeCache_.end()) {
      bool added = refresher_.untracked.try_emplace(std::move(name), entry.relativePath).second;
      if (added && entry.isDirectory) directories_.insert(entry.name());
    } else if (samePath(it->second.path, entry.relativePath)) {
      inPlace_.push_back(index);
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
      if (entry.isDirectory) directories_.insert(entry.name());
    }
  }

  template <typename Cache>
  void collectMissingIn(Cache& cache, const DirectoryProbe* isDirectory) {
    std::unordered_set<std::string> missing;
    for (auto& [id, record] : cache) {
      if (record.abstract) continue;
      std::optional<bool> seen = seen_.find(&record);
      if constexpr (!std::is_const_v<Cache>) {
        if (seen) {
          record.directory = *seen;
        } else if (isDirectory) {
          record.directory = (*isDirectory)(record.path.native());
        }
      }
      if (seen || belowAny(record.path, refresher_.tooLong)) continue;
      if (isEntryGone(dir_ / record.path)) missing.insert(id);
    }
    for (const auto& [id, path] : refresher_.moved) missing.erase(id);
    refresher_.missing = std::move(missing);
  }

  // Whether the record's path may still be there; only a path known to be gone is not.
  bool exists(const DoodleRecord& record) const {
    if (seen_.find(&record)) return true;
    return !isEntryGone(dir_ / record.path);
  }

  Wumbix::Refresher& refresher_;
  const NodeCache& nodeCache_;
  const fs::path& dir_;
  fs::file_time_type since_;
  SeenRecords seen_;
  std::vector<std::pair<const TreeEntry*, const DoodleRecord*>> away_;
  std::vector<std::size_t> inPlace_;  // indices into the listing sorted
  FoundDirectories directories_;
};

// A moved abstract doodle turns into a file doodle; its layer flag stays. What it is now, a
// directory or not, is what the walk found at its new place.
void applyMoves(NodeCache& nodeCache, const Wumbix::Refresher& refresher,
                const FoundDirectories& directories) {
  for (const auto& [id, path] : refresher.moved) {
    auto it = nodeCache.find(id);
    if (it == nodeCache.end()) continue;
    it->second.path = path;
    it->second.abstract = false;
    it->second.directory = directories.count(id) != 0;
  }
}

// A folder found is a directory doodle at once: a rebase into it must not wait for the next load.
void addUntracked(NodeCache& nodeCache, const Wumbix::Refresher& refresher,
                  const FoundDirectories& directories) {
  for (const auto& [id, path] : refresher.untracked) {
    DoodleRecord record;
    record.abstract = false;
    record.directory = directories.count(id) != 0;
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
                            fs::file_time_type previousTime, fs::file_time_type& cacheTime,
                            Wumbix::Refresher& refresher, TreeListing listing,
                            DirectoryFlags directoryFlags) {
  FoundDirectories directories;  // views into listing, dropped before the rebuild consumes it
  {
    // Scoped, so that the sorter's tables and the times are gone before the model grows.
    LastWriteTimes times(listing, dir);
    EntrySorter sorter(refresher, nodeCache, dir, lessStampLag(previousTime));
    sorter.sort(listing);
    sorter.collectMissingSettingDirectoryFlags(nodeCache, directoryFlags);
    sorter.collectModified(listing, times.get());
    directories = sorter.takeDirectories();
  }
  applyMoves(nodeCache, refresher, directories);
  addUntracked(nodeCache, refresher, directories);
  FoundDirectories().swap(directories);
  // Not the time now: an entry written while this refresh ran, after its time was read, must count
  // as written after this refresh at the next one.
  cacheTime = listing.began;
  callSlots(refresher);
  rebuildBaseLayer(graph, nodeCache, std::move(listing));
  rebuildMetaLayer(graph);
  return OK;
}

void scanWorkingTree(Wumbix::Refresher& refresher, const NodeCache& nodeCache, const fs::path& dir,
                     fs::file_time_type since) {
  scanWorkingTree(refresher, nodeCache, dir, walkWorkingTree(dir), since);
}

void scanWorkingTree(Wumbix::Refresher& refresher, const NodeCache& nodeCache, const fs::path& dir,
                     const TreeListing& listing, fs::file_time_type since) {
  LastWriteTimes times(listing, dir);
  EntrySorter sorter(refresher, nodeCache, dir, since);
  sorter.sort(listing);
  sorter.collectMissing();
  sorter.collectModified(listing, times.get());
}

void collectMissingFiles(Wumbix::Refresher& refresher, const NodeCache& nodeCache,
                         const fs::path& dir) {
  EntrySorter(refresher, nodeCache, dir, fs::file_time_type::max()).collectMissing();
}
