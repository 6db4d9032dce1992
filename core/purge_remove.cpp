/*
 * Bulk edits of doodles over the graph and node cache. A purge first checks every doodle as
 * deleteDoodle would, then dissolves nested maps and deletes, so a refusal comes before any
 * change. Isolation cuts only the links that cross the set's edge. Removal works in two passes: it
 * takes doodles out of the layers, then hangs under "origin" or forgets each one left only in
 * "base" and "meta".
 */
#include "core/purge_remove.h"

#include "core/graph_edit.h"
#include "core/layer_ops.h"
#include "core/names.h"
#include "core/tree_path.h"

namespace fs = std::filesystem;

namespace {

// What deleteDoodle would refuse, so that a purge refuses before its first change.
ResultCode checkDeletable(const NodeCache& nodeCache, const std::string& id, const fs::path& root,
                          Refusal* refusal) {
  if (isSpecialDoodle(id)) {
    return refuse(refusal, id, FAILED, std::make_error_code(std::errc::operation_not_permitted));
  }
  auto it = nodeCache.find(id);
  if (it == nodeCache.end()) return refuse(refusal, id, DOODLE_NOT_FOUND);
  const DoodleRecord& record = it->second;
  // An abstract doodle has no file, so none of the path checks below apply to it.
  if (record.abstract) return OK;
  if (!isPathInsideTree(record.path)) {
    return refuse(refusal, id, FAILED, std::make_error_code(std::errc::cross_device_link));
  }
  std::error_code reason;
  if (checkTreeRemoval(root, record.path, &reason) != OK) {
    return refuse(refusal, id, FAILED, reason);
  }
  return OK;
}

}  // namespace

ResultCode purgeDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache,
                        const std::unordered_set<std::string>& doodles, const fs::path& root,
                        Refusal* refusal) {
  for (const auto& d : doodles) {
    if (ResultCode r = checkDeletable(nodeCache, d, root, refusal); r != OK) return r;
  }
  // Dissolving runs once for the whole set, after every check and before any deletion. A code
  // other than OK is returned as it is, and no doodle has been deleted by then.
  if (ResultCode r = dissolveLayers(graph, nodeCache, doodles); r != OK) return r;
  for (const auto& d : doodles) {
    std::error_code reason;
    if (ResultCode r = deleteDoodle(graph, nodeCache, d, root, &reason); r != OK) {
      // Marked as acted: the dissolve and the deletions before this doodle stay made.
      if (refusal != nullptr) *refusal = Refusal{d, reason, true};
      return r;
    }
  }
  return OK;
}

ResultCode isolateDoodles(Wumbix::Mpg& graph, const std::unordered_set<std::string>& doodles,
                          const std::unordered_set<std::string>& layers) {
  for (const auto& d : doodles) {
    for (const auto& layer : layers) {
      for (const auto& n : graph.neighbours(d, layer)) {
        // Links between two members of doodles stay, so only the set's ties to the outside are
        // cut.
        if (!doodles.count(n)) graph.unlink(d, n, layer);
      }
    }
  }
  return OK;
}

namespace {

bool onlyInDerivedLayers(const Wumbix::Mpg& graph, const std::string& id) {
  for (const auto& layer : graph.layersOf(id)) {
    // Any user layer still holding the doodle keeps it placed, so it is neither hung nor
    // forgotten.
    if (layer != BASE && layer != META) return false;
  }
  return true;
}

// No layer may keep an id without a record, so a forgotten doodle leaves "base" and "meta" too.
void forget(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& id) {
  nodeCache.erase(id);
  for (const std::string& layer : {BASE, META}) {
    if (graph.hasLayer(layer)) graph.removeFromLayer(id, layer);
  }
}

}  // namespace

ResultCode removeDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache,
                         const std::unordered_set<std::string>& doodles,
                         const std::unordered_set<std::string>& layers) {
  // Every doodle leaves every layer before the second pass looks at any of them, so each check
  // sees the final membership.
  for (const auto& d : doodles) {
    for (const auto& layer : layers) {
      if (graph.hasLayer(layer)) graph.removeFromLayer(d, layer);
    }
  }
  for (const auto& d : doodles) {
    auto it = nodeCache.find(d);
    if (isSpecialDoodle(d) || it == nodeCache.end() || !onlyInDerivedLayers(graph, d)) continue;
    // For example, a file doodle left only in "base" is linked to "origin", while an abstract
    // doodle that bears no layer of its own is forgotten.
    if (!it->second.abstract || graph.hasLayer(d)) {
      if (graph.hasLayer(BASE)) graph.link(d, ORIGIN, BASE);
    } else {
      forget(graph, nodeCache, d);
    }
  }
  return OK;
}

ResultCode transferDoodles(Wumbix::Mpg&, NodeCache&, const std::unordered_set<std::string>&,
                           const std::unordered_set<std::string>&) {
  return NOT_IMPLEMENTED;
}

ResultCode isolateAndLink(Wumbix::Mpg& graph, const std::string& x, const std::string& y,
                          const std::string& layer, const std::unordered_set<std::string>& layers) {
  // x is passed as a one-member set, so its link to y is cut too when y is outside it, and is then
  // made afresh in layer alone.
  isolateDoodles(graph, {x}, layers);
  if (graph.hasLayer(layer)) graph.link(x, y, layer);
  return OK;
}
