#include "core/import_export.h"

#include <unistd.h>

#include <chrono>
#include <vector>

#include "core/atomic_write.h"
#include "core/node_cache_file.h"
#include "core/state_commit.h"
#include "core/tree_copy.h"
#include "core/tree_path.h"
#include "core/workspace.h"

namespace fs = std::filesystem;

namespace {

using IdSet = std::unordered_set<std::string>;

// The chosen records whose files are copied; ids without a record are passed over.
std::vector<const DoodleRecord*> fileRecords(const NodeCache& cache, const IdSet& doodles) {
  std::vector<const DoodleRecord*> records;
  for (const std::string& id : doodles) {
    auto found = cache.find(id);
    if (found != cache.end() && !found->second.abstract) records.push_back(&found->second);
  }
  return records;
}

// Refuses a copy to relative whose directories, where they exist already, are not all plain
// directories below destinationDir: a symbolic link among them would take the copy elsewhere.
ResultCode checkDirectoriesOnTheWay(const fs::path& destinationDir, const fs::path& relative,
                                    std::error_code* reason) {
  fs::path prefix;
  for (const fs::path& element : relative.parent_path()) {
    prefix /= element;
    std::error_code ec;
    int fd = openTreeDirectory(destinationDir, prefix, &ec);
    if (fd >= 0) {
      ::close(fd);
      continue;
    }
    // The copy makes this directory and those below it itself.
    if (ec == std::errc::no_such_file_or_directory) return OK;
    return failWith(reason, ec);
  }
  return OK;
}

// Refuses, before anything is written, an export that could only end half done: a source that
// is gone or a destination path that is taken already.
ResultCode checkCopies(const std::vector<const DoodleRecord*>& records, const fs::path& sourceDir,
                       const fs::path& destinationDir, std::error_code* reason) {
  for (const DoodleRecord* record : records) {
    if (checkTreeCopy(sourceDir, record->path, reason) != OK) return FAILED;
    std::error_code ec;
    fs::file_status target = fs::symlink_status(destinationDir / record->path, ec);
    if (fs::exists(target)) return failWith(reason, std::make_error_code(std::errc::file_exists));
    // Missing is the one answer that lets the copy go ahead; a file on the way says otherwise.
    if (ec && ec != std::errc::no_such_file_or_directory) return failWith(reason, ec);
    if (checkDirectoriesOnTheWay(destinationDir, record->path, reason) != OK) return FAILED;
  }
  return OK;
}

// A directory is copied with the regular files and links directly inside it, its
// subdirectories left out. The chosen doodles may include some of those files: they are the same
// copies, so they are skipped rather than refused.
ResultCode copyFiles(const std::vector<const DoodleRecord*>& records, const fs::path& sourceDir,
                     const fs::path& destinationDir, std::error_code* reason) {
  for (const DoodleRecord* record : records) {
    const fs::path to = destinationDir / record->path;
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    if (ec) return failWith(reason, ec);
    if (copyTreeEntry(sourceDir, record->path, to, reason) != OK) return FAILED;
  }
  return OK;
}

NodeCache exportedCache(NodeCache fresh, const NodeCache& cache, const IdSet& doodles) {
  for (const std::string& id : doodles) {
    auto found = cache.find(id);
    if (found != cache.end()) fresh.try_emplace(id, found->second);
  }
  return fresh;
}

Wumbix::Mpg exportedGraph(const Wumbix::Mpg& graph, const IdSet& doodles, const IdSet& layers) {
  Wumbix::Mpg exported;
  for (const std::string& layer : layers) {
    for (const std::string& id : doodles) {
      for (const std::string& neighbour : graph.neighbours(id, layer)) {
        if (!doodles.count(neighbour)) continue;
        exported.addLayer(layer);
        exported.link(id, neighbour, layer);
      }
    }
  }
  return exported;
}

}  // namespace

ResultCode exportWorkspace(const Wumbix::Mpg& graph, const NodeCache& cache, std::int32_t type,
                           const fs::path& sourceDir, const fs::path& destinationDir,
                           const IdSet& doodles, const IdSet& layers, std::error_code* reason) {
  switch (type) {
    case 0:
      return exportSubset(graph, cache, sourceDir, destinationDir, doodles, layers, reason);
    case 1:
      return NOT_IMPLEMENTED;
    default:
      return INVALID_ARGUMENT;
  }
}

ResultCode exportSubset(const Wumbix::Mpg& graph, const NodeCache& cache, const fs::path& sourceDir,
                        const fs::path& destinationDir, const IdSet& doodles, const IdSet& layers,
                        std::error_code* reason) {
  // Its answer for a workspace, before the checks below can answer otherwise.
  if (isInitialized(destinationDir)) return initWorkspace(destinationDir, reason);
  std::vector<const DoodleRecord*> files = fileRecords(cache, doodles);
  if (checkCopies(files, sourceDir, destinationDir, reason) != OK) return FAILED;
  ResultCode initialised = initWorkspace(destinationDir, reason);
  if (initialised != OK) return initialised;
  NodeCache fresh;
  fs::file_time_type time;
  std::string version;
  if (readNodeCache(fresh, destinationDir, time, version) != OK) {
    return failWith(reason, std::make_error_code(std::errc::io_error));
  }
  fresh = exportedCache(std::move(fresh), cache, doodles);
  if (commitState(fresh, exportedGraph(graph, doodles, layers), destinationDir,
                  fs::file_time_type::clock::now(), reason) != OK) {
    return FAILED;
  }
  return copyFiles(files, sourceDir, destinationDir, reason);
}

// No import type reads anything yet.
ResultCode importWorkspace(const Wumbix::Mpg& /*graph*/, const NodeCache& /*cache*/,
                           std::int32_t type, const fs::path& /*from*/, const IdSet& /*layers*/,
                           const std::string& /*name*/) {
  switch (type) {
    case 0:
    case 1:
    case 2:
      return NOT_IMPLEMENTED;
    default:
      return INVALID_ARGUMENT;
  }
}
