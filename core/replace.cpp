#include "core/replace.h"

#include "core/atomic_write.h"
#include "core/graph_edit.h"
#include "core/link_helpers.h"
#include "core/names.h"
#include "core/tree_path.h"

namespace fs = std::filesystem;

namespace {

enum class Fate { KEEP, DROP, RENAME_AND_DROP };

// Old's fate, decided from the state the link moves will leave: they add a layer named newId
// when old's nested map is among the layers, and that may be the first user layer.
Fate fateOf(const Wumbix::Mpg& graph, const NodeCache& nodeCache, const std::string& oldId,
            const std::string& newId, const std::unordered_set<std::string>& layers) {
  const DoodleRecord& old = nodeCache.at(oldId);
  const DoodleRecord& fresh = nodeCache.at(newId);
  const bool addsUserLayer =
      layers.count(oldId) && !graph.hasLayer(newId) && newId != BASE && newId != META;
  // The special doodles hold the map together; they only ever hand links over.
  if (isSpecialDoodle(oldId) || graph.hasLayer(oldId) || !(hasUserLayer(graph) || addsUserLayer)) {
    return Fate::KEEP;
  }
  if (old.abstract) return Fate::DROP;
  // A file named after a special doodle could never be tracked again: old keeps its file.
  if (fresh.abstract && !fresh.layer && !isSpecialDoodle(newId)) return Fate::RENAME_AND_DROP;
  return Fate::KEEP;
}

// Links in layer newId the pairs of doodles that are linked inside oldId's nested map.
void copyNestedLinks(Wumbix::Mpg& graph, const std::string& oldId, const std::string& newId,
                     const std::unordered_set<std::string>& doodles) {
  graph.addLayer(newId);
  for (const auto& d : doodles) {
    for (const auto& n : graph.neighbours(d, oldId)) {
      if (doodles.count(n)) graph.link(d, n, newId);
    }
  }
}

// Old ceases to exist, so the links it still has can live on only at newId.
void dropInto(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& oldId,
              const std::string& newId) {
  for (const auto& [layer, neighbours] : graph.neighboursByLayer(oldId)) {
    for (const auto& n : neighbours) {
      if (n != newId) graph.link(newId, n, layer);
    }
  }
  nodeCache.erase(oldId);
  graph.eraseDoodleEverywhere(oldId);
}

ResultCode renameFile(const DoodleRecord& old, const std::string& newId, const fs::path& root,
                      std::error_code* reason) {
  if (!isPathInsideTree(old.path)) {
    return failWith(reason, std::make_error_code(std::errc::invalid_argument));
  }
  return renameTreeEntry(root, old.path, old.path.parent_path() / newId, reason);
}

}  // namespace

ResultCode replaceDoodle(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& oldId,
                         const std::string& newId, const std::unordered_set<std::string>& doodles,
                         const std::unordered_set<std::string>& layers, const fs::path& root,
                         std::error_code* reason) {
  if (!isAcceptableName(newId)) return INVALID_ARGUMENT;
  if (oldId == newId) return INCOMPATIBLE_PARAMETERS;
  if (layers.count(newId)) return NOTHING_DONE;
  if (!nodeCache.count(newId)) {
    if (ResultCode r = createDoodle(graph, nodeCache, newId); r != OK) return r;
  }
  const Fate fate = fateOf(graph, nodeCache, oldId, newId, layers);
  if (fate == Fate::RENAME_AND_DROP) {
    const fs::path oldPath = nodeCache.at(oldId).path;
    if (renameFile(nodeCache.at(oldId), newId, root, reason) != OK) return FAILED;
    movePathsBelow(nodeCache, oldPath, oldPath.parent_path() / newId);
  }
  if (ResultCode r = copyLinksToTarget(graph, doodles, layers, oldId, newId); r != OK) return r;
  if (ResultCode r = unlinkSets(graph, doodles, layers, {oldId}); r != OK) return r;
  if (layers.count(oldId)) copyNestedLinks(graph, oldId, newId, doodles);
  if (fate != Fate::KEEP) dropInto(graph, nodeCache, oldId, newId);
  return OK;
}
