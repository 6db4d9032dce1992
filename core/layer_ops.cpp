#include "core/layer_ops.h"

#include "core/base_meta_rebuild.h"
#include "core/link_helpers.h"
#include "core/names.h"

ResultCode createLayer(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& name) {
  if (!isAcceptableName(name)) return INVALID_ARGUMENT;
  if (graph.hasLayer(name)) return FAILED;
  graph.addLayer(name);
  addAbstractDoodle(nodeCache, name);  // a known doodle keeps its record and only gains the flag
  nodeCache.at(name).layer = true;
  rebuildMetaLayer(graph);
  return OK;
}

namespace {

// A top-level layer's abstract doodle lies only in "base" and "meta"; without its layer it
// belongs nowhere until the next refresh hangs it back under "origin".
void dropLayerDoodle(Wumbix::Mpg& graph, const DoodleRecord& record, const std::string& name) {
  const auto layers = graph.layersOf(name);
  const bool onlyDerived = layers.size() == 2 && layers.count(BASE) && layers.count(META);
  if (onlyDerived && record.abstract) graph.eraseDoodleEverywhere(name);
}

}  // namespace

ResultCode dissolveLayer(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& name) {
  // Their members would be hung into the very layer just removed; every refresh rebuilds both.
  if (name == BASE || name == META) return FAILED;
  const auto members = graph.layerDoodles(name);
  graph.removeLayer(name);
  // A layer without a record is still dissolved; there is just no record to update.
  if (auto it = nodeCache.find(name); it != nodeCache.end()) {
    it->second.layer = false;
    dropLayerDoodle(graph, it->second, name);
  }
  ResultCode result = OK;
  for (const auto& member : members) {
    if (attachOrphanToOrigin(graph, member, name) != OK) result = FAILED;
  }
  return result;
}

ResultCode dissolveLayers(Wumbix::Mpg& graph, NodeCache& nodeCache,
                          const std::unordered_set<std::string>& names) {
  for (const auto& name : names) dissolveLayer(graph, nodeCache, name);
  return OK;
}

ResultCode layersOfDoodles(const Wumbix::Mpg& graph, const std::unordered_set<std::string>& ids,
                           std::unordered_set<std::string>& out) {
  out.clear();
  for (const auto& id : ids) out.merge(graph.layersOf(id));
  return OK;
}
