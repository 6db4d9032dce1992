#include "core/graph_edit.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "core/atomic_write.h"
#include "core/link_helpers.h"
#include "core/names.h"

namespace fs = std::filesystem;

namespace {

bool isSpecial(const std::string& id) { return id == ORIGIN || id == META || id == BASE; }

// A record's path must name an entry below the root, never the root itself or anything outside
// it, whatever a damaged node cache holds.
bool staysBelowRoot(const fs::path& relative) {
  if (relative.empty() || relative.is_absolute()) return false;
  for (const auto& element : relative) {
    if (element == "..") return false;
  }
  const fs::path name = relative.filename();
  return !name.empty() && name != "." && name != "..";
}

// Renames without ever replacing an entry at to; false when nothing was renamed.
bool renameEntry(const fs::path& from, const fs::path& to) {
  if (renameWithFlags(from, to, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system can't refuse a replacement itself: look first (racy, but the best left).
  std::error_code ec;
  if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) return false;
  fs::rename(from, to, ec);
  return !ec;
}

// Removes a file or an empty directory; an entry already gone counts as removed.
bool removeEntry(const fs::path& full) {
  std::error_code ec;
  if (fs::remove(full, ec) || !ec) return true;
  // A parent that turned into a file (ENOTDIR) means the entry is gone too.
  std::error_code statusEc;
  return fs::symlink_status(full, statusEc).type() == fs::file_type::not_found;
}

}  // namespace

ResultCode createDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& id) {
  if (!isAcceptableName(id)) return INVALID_ARGUMENT;
  if (nodeCache.count(id)) return OK;
  if (!graph.hasLayer(BASE)) return FAILED;
  addAbstractDoodle(nodeCache, id);
  return graph.link(ORIGIN, id, BASE);
}

ResultCode deleteDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& id,
                        const fs::path& root) {
  if (isSpecial(id)) return FAILED;
  auto it = nodeCache.find(id);
  if (it == nodeCache.end()) return DOODLE_NOT_FOUND;
  DoodleRecord& record = it->second;
  if (!record.abstract) {
    if (!staysBelowRoot(record.path) || !removeEntry(root / record.path)) return FAILED;
  }
  for (const auto& layer : graph.layerNames()) {
    if (layer != id) graph.removeFromLayer(id, layer);
  }
  if (!graph.hasLayer(id)) {
    nodeCache.erase(it);
    return OK;
  }
  record.abstract = true;
  linkDoodles(graph, id, ORIGIN, BASE);
  return OK;
}

namespace {

// Moves old's links, and its own layer if it bears one, over to newId; old leaves the graph.
void renameInGraph(Wumbix::Mpg& graph, const std::string& oldId, const std::string& newId) {
  const bool ownLayer = graph.hasLayer(oldId);
  if (ownLayer) {
    graph.addLayer(newId);
    copyLayerRenamed(graph, oldId, newId);
  }
  copyAllLinks(graph, oldId, newId);
  if (ownLayer) graph.removeLayer(oldId);
  graph.eraseDoodleEverywhere(oldId);
}

}  // namespace

ResultCode renameDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& oldId,
                        const std::string& newId, const fs::path& root) {
  if (!isAcceptableName(newId)) return INVALID_ARGUMENT;
  auto it = nodeCache.find(oldId);
  if (isSpecial(oldId) || it == nodeCache.end() || nodeCache.count(newId)) return FAILED;
  DoodleRecord record = it->second;
  const fs::path newPath = record.path.parent_path() / newId;
  if (!record.abstract) {
    if (!staysBelowRoot(record.path)) return FAILED;
    if (!renameEntry(root / record.path, root / newPath)) return FAILED;
  }
  record.name = newId;
  record.path = newPath;
  nodeCache.erase(it);
  nodeCache.emplace(newId, std::move(record));
  renameInGraph(graph, oldId, newId);
  return OK;
}

ResultCode linkDoodles(Wumbix::Mpg& graph, const std::string& a, const std::string& b,
                       const std::string& layer) {
  if (!graph.hasLayer(layer)) return BAD_LAYER;
  if (!graph.hasDoodle(a) || !graph.hasDoodle(b)) return DOODLE_NOT_FOUND;
  return graph.link(a, b, layer) == OK ? OK : FAILED;
}

ResultCode unlinkDoodles(Wumbix::Mpg& graph, const std::string& a, const std::string& b,
                         const std::string& layer) {
  if (!graph.hasLayer(layer)) return BAD_LAYER;
  if (!graph.isInLayer(a, layer) || !graph.isInLayer(b, layer)) return DOODLE_NOT_FOUND;
  graph.unlink(a, b, layer);
  const ResultCode first = attachOrphanToOrigin(graph, a, layer);
  const ResultCode second = attachOrphanToOrigin(graph, b, layer);
  return first == OK && second == OK ? OK : FAILED;
}
