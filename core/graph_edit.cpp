/*
 * Edits single doodles in the graph and the node cache together and, for file doodles, in the
 * working tree below root. Each changing call runs its refusals first, then its disk step, and
 * touches the model only after that step succeeds. eraseFromModel is shared by both deletes, and
 * movePathsBelow keeps the cache's file paths in step after a directory is renamed or moved.
 * Linking and unlinking work on the graph alone.
 */
#include "core/graph_edit.h"

#include <system_error>

#include "core/atomic_write.h"
#include "core/link_helpers.h"
#include "core/names.h"
#include "core/tree_path.h"

namespace fs = std::filesystem;

namespace {

std::error_code outsideTree() { return std::make_error_code(std::errc::cross_device_link); }

// Takes the doodle out of every layer but its own; one that bears a layer keeps its record,
// turned abstract and hung under "origin".
void eraseFromModel(Wumbix::Mpg& graph, NodeCache& nodeCache, NodeCache::iterator it) {
  const std::string id = it->first;
  for (const auto& layer : graph.layerNames()) {
    // Only membership in other layers is removed; the layer named after the doodle stays, with its
    // links.
    if (layer != id) graph.removeFromLayer(id, layer);
  }
  if (!graph.hasLayer(id)) {
    nodeCache.erase(it);
    return;
  }
  // The kept record gets a link again in base, since its links in every other layer were just
  // removed.
  it->second.abstract = true;
  linkDoodles(graph, id, ORIGIN, BASE);
}

}  // namespace

ResultCode createDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& id) {
  if (!isAcceptableName(id)) return INVALID_ARGUMENT;
  // A known id, abstract or not, is left as it is and counts as success.
  if (nodeCache.count(id)) return OK;
  // Checked before addAbstractDoodle, so this refusal leaves the cache unchanged.
  if (!graph.hasLayer(BASE)) return FAILED;
  addAbstractDoodle(nodeCache, id);
  return graph.link(ORIGIN, id, BASE);
}

ResultCode deleteDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& id,
                        const fs::path& root, std::error_code* reason) {
  if (isSpecialDoodle(id))
    return failWith(reason, std::make_error_code(std::errc::operation_not_permitted));
  auto it = nodeCache.find(id);
  if (it == nodeCache.end()) return DOODLE_NOT_FOUND;
  DoodleRecord& record = it->second;
  // The disk step comes first: when removal fails, the function returns before eraseFromModel, so
  // the model still names the entry.
  if (!record.abstract) {
    if (!isPathInsideTree(record.path)) return failWith(reason, outsideTree());
    if (removeTreeEntry(root, record.path, reason) != OK) return FAILED;
  }
  eraseFromModel(graph, nodeCache, it);
  return OK;
}

ResultCode deleteMissingDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& id,
                               const fs::path& root) {
  if (isSpecialDoodle(id)) return FAILED;
  auto it = nodeCache.find(id);
  if (it == nodeCache.end()) return DOODLE_NOT_FOUND;
  const DoodleRecord& record = it->second;
  // An abstract doodle has no file that could be missing.
  if (record.abstract) return NOTHING_DONE;
  if (!isPathInsideTree(record.path)) return FAILED;
  // Asked again now, so an entry that came back since the refresh keeps its doodle.
  if (!isEntryGone(root / record.path)) return NOTHING_DONE;
  eraseFromModel(graph, nodeCache, it);
  return OK;
}

void movePathsBelow(NodeCache& nodeCache, const fs::path& from, const fs::path& to) {
  // The trailing slash limits matches to entries strictly below from: for "a/b", "a/b/c" matches,
  // while "a/bc" and "a/b" itself do not.
  const std::string prefix = from.native() + '/';
  for (auto& [id, record] : nodeCache) {
    const std::string& path = record.path.native();
    if (record.abstract || path.compare(0, prefix.size(), prefix) != 0) continue;
    // With from "a/b" and to "x", "a/b/c/d" becomes "x/c/d".
    record.path = to / path.substr(prefix.size());
  }
}

namespace {

// Moves old's links, and its own layer if it bears one, over to newId; old leaves the graph.
void renameInGraph(Wumbix::Mpg& graph, const std::string& oldId, const std::string& newId) {
  const bool ownLayer = graph.hasLayer(oldId);
  if (ownLayer) {
    // The new layer is made and filled before the old one is removed, so the old layer is still
    // there to copy from.
    graph.addLayer(newId);
    copyLayerRenamed(graph, oldId, newId);
  }
  copyAllLinks(graph, oldId, newId);
  if (ownLayer) graph.removeLayer(oldId);
  // Runs last, after every link has been copied to newId.
  graph.eraseDoodleEverywhere(oldId);
}

}  // namespace

ResultCode renameDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& oldId,
                        const std::string& newId, const fs::path& root, std::error_code* reason) {
  if (!isAcceptableName(newId)) return INVALID_ARGUMENT;
  auto it = nodeCache.find(oldId);
  if (isSpecialDoodle(oldId))
    return failWith(reason, std::make_error_code(std::errc::operation_not_permitted));
  if (it == nodeCache.end())
    return failWith(reason, std::make_error_code(std::errc::no_such_file_or_directory));
  if (nodeCache.count(newId)) return failWith(reason, std::make_error_code(std::errc::file_exists));
  // Copied because the entry is erased below and put back under newId; it is not used through the
  // erased iterator.
  DoodleRecord record = it->second;
  const fs::path oldPath = record.path;
  // The entry stays in its directory: "notes/a.txt" renamed to "b" gives "notes/b".
  const fs::path newPath = oldPath.parent_path() / newId;
  if (!record.abstract) {
    if (!isPathInsideTree(oldPath)) return failWith(reason, outsideTree());
    if (renameTreeEntry(root, oldPath, newPath, reason) != OK) return FAILED;
  }
  record.name = newId;
  record.path = newPath;
  // The directory flag is as old as the last load, so any moved entry may have had contents.
  const bool moved = !record.abstract;
  nodeCache.erase(it);
  nodeCache.emplace(newId, std::move(record));
  // Runs after the emplace; the renamed record itself has no trailing slash after oldPath, so it
  // is not matched.
  if (moved) movePathsBelow(nodeCache, oldPath, newPath);
  renameInGraph(graph, oldId, newId);
  return OK;
}

ResultCode moveDoodleFile(NodeCache& nodeCache, const std::string& id, const fs::path& to,
                          const fs::path& root, std::error_code* reason) {
  auto it = nodeCache.find(id);
  // Abstract doodles have no file to move, so they count as not found.
  if (it == nodeCache.end() || it->second.abstract) return DOODLE_NOT_FOUND;
  const fs::path from = it->second.path;
  if (!isPathInsideTree(from) || !isPathInsideTree(to)) return failWith(reason, outsideTree());
  if (renameTreeEntry(root, from, to, reason) != OK) return FAILED;
  it->second.path = to;
  // The recorded paths below a moved directory follow it, as in renameDoodle.
  movePathsBelow(nodeCache, from, to);
  return OK;
}

ResultCode linkDoodles(Wumbix::Mpg& graph, const std::string& a, const std::string& b,
                       const std::string& layer) {
  if (!graph.hasLayer(layer)) return BAD_LAYER;
  // Membership is asked of the graph, not of the node cache.
  if (!graph.hasDoodle(a) || !graph.hasDoodle(b)) return DOODLE_NOT_FOUND;
  return graph.link(a, b, layer) == OK ? OK : FAILED;
}

ResultCode unlinkDoodles(Wumbix::Mpg& graph, const std::string& a, const std::string& b,
                         const std::string& layer) {
  if (!graph.hasLayer(layer)) return BAD_LAYER;
  if (!graph.isInLayer(a, layer) || !graph.isInLayer(b, layer)) return DOODLE_NOT_FOUND;
  graph.unlink(a, b, layer);
  // Both endpoints are handled before the result is formed, so a failure for a does not stop b
  // from being hung.
  const ResultCode first = attachOrphanToOrigin(graph, a, layer);
  const ResultCode second = attachOrphanToOrigin(graph, b, layer);
  return first == OK && second == OK ? OK : FAILED;
}
