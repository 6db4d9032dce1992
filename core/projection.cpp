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

// Calls step(d, n, l) for each link d-n among doodles in a layer l of layers other than target.
// Each d's neighbours are read afresh, so a link that step removed is not met again from n.
template <typename Step>
void forEachLinkAmong(const Wumbix::Mpg& graph, const std::unordered_set<std::string>& doodles,
                      const std::unordered_set<std::string>& layers, const std::string& target,
                      Step step) {
  for (const auto& d : doodles) {
    for (const auto& layer : layers) {
      if (layer == target) continue;
      for (const auto& n : graph.neighbours(d, layer)) {
        if (doodles.count(n)) step(d, n, layer);
      }
    }
  }
}

}  // namespace

ResultCode projectSelection(Wumbix::Mpg& graph, NodeCache& nodeCache,
                            const std::unordered_set<std::string>& doodles,
                            const std::unordered_set<std::string>& layers,
                            const std::string& target) {
  if (!ensureTarget(graph, nodeCache, target)) return INVALID_ARGUMENT;
  forEachLinkAmong(graph, doodles, layers, target,
                   [&](const std::string& d, const std::string& n, const std::string&) {
                     graph.link(d, n, target);
                   });
  return OK;
}

ResultCode flattenSelection(Wumbix::Mpg& graph, NodeCache& nodeCache,
                            const std::unordered_set<std::string>& doodles,
                            const std::unordered_set<std::string>& layers,
                            const std::string& target) {
  if (!ensureTarget(graph, nodeCache, target)) return INVALID_ARGUMENT;
  forEachLinkAmong(graph, doodles, layers, target,
                   [&](const std::string& d, const std::string& n, const std::string& layer) {
                     unlinkDoodles(graph, d, n, layer);
                     linkDoodles(graph, d, n, target);
                   });
  return OK;
}
