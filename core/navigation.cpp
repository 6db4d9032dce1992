/*
 * Reads the graph's layers directly for explore and goes through the Mpg query methods everywhere
 * else. An operation that adds to a set while walking it first takes a copy, so added ids are
 * never walked and a rehash can't disturb the loop. An operation that replaces a set builds the
 * new contents after emptying the old set or moving it out.
 */
#include "core/navigation.h"

#include <utility>
#include <vector>

#include "core/layer_ops.h"
#include "core/link_helpers.h"

namespace {

// The graph's layers whose names are not hidden, each looked up once for the whole call.
std::vector<std::pair<const std::string*, const LayerMap*>> visibleLayers(
    const Wumbix::Mpg& graph) {
  std::vector<std::pair<const std::string*, const LayerMap*>> visible;
  for (const auto& [name, layer] : graph.layers) {
    if (!isHiddenPath(name)) visible.emplace_back(&name, &layer);
  }
  return visible;
}

}  // namespace

ResultCode exploreSelection(const Wumbix::Mpg& graph, IdSet& doodles, IdSet& layers) {
  const auto visible = visibleLayers(graph);
  const IdSet walked = doodles;
  for (const auto& doodle : walked) {
    if (doodle == ORIGIN) continue;
    for (const auto& [name, layer] : visible) {
      auto members = layer->find(doodle);
      // A member with an empty set counts as found nowhere, so its layer is not added to layers.
      if (members == layer->end() || members->second.empty()) continue;
      doodles.insert(members->second.begin(), members->second.end());
      layers.insert(*name);
    }
  }
  return OK;
}

ResultCode growSelection(const Wumbix::Mpg& graph, IdSet& doodles, const IdSet& layers) {
  const IdSet walked = doodles;
  for (const auto& doodle : walked) {
    for (const auto& layer : layers) {
      IdSet found = graph.neighbours(doodle, layer);
      doodles.insert(found.begin(), found.end());
    }
  }
  return OK;
}

ResultCode moveSelectionOut(const Wumbix::Mpg& graph, IdSet& doodles, IdSet& layers) {
  // A moved-from set is left valid but unspecified, which is why it is cleared. For example, a
  // doodle x held in layers A and B becomes {A, B}.
  const IdSet oldDoodles = std::move(doodles);
  doodles.clear();
  for (const auto& doodle : oldDoodles) {
    IdSet holders = graph.layersOf(doodle);
    doodles.insert(holders.begin(), holders.end());
  }
  const IdSet oldLayers = std::move(layers);
  layers.clear();
  for (const auto& layer : oldLayers) {
    IdSet holders = graph.layersOf(layer);
    layers.insert(holders.begin(), holders.end());
  }
  return OK;
}

ResultCode moveSelectionIn(Wumbix::Mpg& graph, NodeCache& nodeCache, IdSet& doodles, IdSet& layers,
                           const IdSet& targets) {
  doodles.clear();
  for (const auto& target : targets) {
    // The layer is created before it is read, so a new target adds no members but still joins
    // layers.
    if (!graph.hasLayer(target)) createLayer(graph, nodeCache, target);
    IdSet members = graph.layerDoodles(target);
    doodles.insert(members.begin(), members.end());
  }
  layers = targets;
  return OK;
}

namespace {

// The doodles through which layer is entered; empty when it has no members.
IdSet entryDoodles(const Wumbix::Mpg& graph, const std::string& layer) {
  IdSet entry = graph.neighbours(ORIGIN, layer);
  // graph.neighbours gives an empty set for a non-member, so each empty result falls through to
  // the next, broader choice.
  if (entry.empty()) entry = graph.neighbours(layer, layer);
  if (entry.empty()) entry = graph.layerDoodles(layer);
  return entry;
}

}  // namespace

ResultCode subsploreSelection(const Wumbix::Mpg& graph, IdSet& doodles, IdSet& layers) {
  // Results go into separate sets, so the caller's sets stay untouched when no doodle is an
  // enterable layer. For example, doodles {L, y}, where L's origin links to p and q, gives doodles
  // {p, q} and adds L to layers. y is dropped because it is not a layer.
  IdSet resultDoodles;
  IdSet resultLayers = layers;
  bool found = false;
  for (const auto& doodle : doodles) {
    if (!graph.hasLayer(doodle)) continue;
    IdSet entry = entryDoodles(graph, doodle);
    if (entry.empty()) continue;
    resultDoodles.insert(entry.begin(), entry.end());
    resultLayers.insert(doodle);
    found = true;
  }
  if (found) {
    doodles = std::move(resultDoodles);
    layers = std::move(resultLayers);
  }
  return OK;
}

ResultCode shrinkSelection(const Wumbix::Mpg&, IdSet&, IdSet&) { return NOT_IMPLEMENTED; }

ResultCode doodlesOfLayers(const Wumbix::Mpg& graph, IdSet& names, IdSet& layers) {
  // layers takes the names before names is emptied, and the loop then reads that copy.
  layers = names;
  names.clear();
  for (const auto& layer : layers) {
    IdSet members = graph.layerDoodles(layer);
    names.insert(members.begin(), members.end());
  }
  return OK;
}
