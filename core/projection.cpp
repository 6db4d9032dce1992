#include "core/projection.h"

#include "core/graph_edit.h"
#include "core/layer_ops.h"
#include "core/names.h"

namespace {

// False when target can't be a layer; creates it when it is missing.
bool ensureTarget(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& target) {
  if (!isAcceptableName(target)) return false;
  if (!graph.hasLayer(target)) createLayer(graph, nodeCache, target);
  return true;
}

}  // namespace

ResultCode projectSelection(Wumbix::Mpg& graph, NodeCache& nodeCache,
                            const std::unordered_set<std::string>& doodles,
                            const std::unordered_set<std::string>& layers,
                            const std::string& target) {
  if (!ensureTarget(graph, nodeCache, target)) return INVALID_ARGUMENT;
  for (const auto& d : doodles) {
    for (const auto& layer : layers) {
      if (layer == target || !graph.isInLayer(d, layer)) continue;
      for (const auto& n : graph.neighbours(d, layer)) {
        if (doodles.count(n)) graph.link(d, n, target);
      }
    }
  }
  return OK;
}

ResultCode flattenSelection(Wumbix::Mpg& graph, NodeCache& nodeCache,
                            const std::unordered_set<std::string>& doodles,
                            const std::unordered_set<std::string>& layers,
                            const std::string& target) {
  if (!ensureTarget(graph, nodeCache, target)) return INVALID_ARGUMENT;
  for (const auto& d : doodles) {
    for (const auto& layer : layers) {
      if (layer == target) continue;
      for (const auto& n : graph.neighbours(d, layer)) {
        if (!doodles.count(n)) continue;
        unlinkDoodles(graph, d, n, layer);
        linkDoodles(graph, d, n, target);
      }
    }
  }
  return OK;
}
