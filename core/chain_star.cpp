/*
 * Links doodles into chains or stars and gives each named doodle an abstract record first.
 * chainDoodles and starDoodles check the layer and every name before they change anything,
 * returning BAD_LAYER or INVALID_ARGUMENT. The other three functions check nothing. They pick a
 * layer named after a doodle for each link and skip any link whose layer does not exist.
 */
#include "core/chain_star.h"

#include "core/link_helpers.h"
#include "core/names.h"

namespace {

// A known id is fine whatever it looks like; only a name that becomes a new record must be one.
bool acceptable(const NodeCache& nodeCache, const std::string& id) {
  // An empty id is let through so that chainDoodles can use it as a break in the chain.
  return id.empty() || nodeCache.count(id) || isAcceptableName(id);
}

// This takes either the vector or the set, so it can check a chain's names and a star's others
// alike.
template <typename Names>
bool allAcceptable(const NodeCache& nodeCache, const Names& names) {
  for (const auto& name : names) {
    if (!acceptable(nodeCache, name)) return false;
  }
  return true;
}

void linkIfLayer(Wumbix::Mpg& graph, const std::string& a, const std::string& b,
                 const std::string& layer) {
  if (graph.hasLayer(layer)) graph.link(a, b, layer);
}

// The chain over names with each link p-s put into the layer layerOf(p, s) picks.
template <typename LayerOf>
void chainInto(Wumbix::Mpg& graph, NodeCache& nodeCache,
               const std::unordered_set<std::string>& names, LayerOf layerOf) {
  std::string previous;
  // The chain follows the set's iteration order, which the caller does not choose.
  for (const auto& name : names) {
    addAbstractDoodle(nodeCache, name);
    if (!previous.empty()) linkIfLayer(graph, previous, name, layerOf(previous, name));
    previous = name;
  }
}

}  // namespace

ResultCode chainDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache,
                        const std::vector<std::string>& names, const std::string& layer) {
  if (!graph.hasLayer(layer)) return BAD_LAYER;
  if (!allAcceptable(nodeCache, names)) return INVALID_ARGUMENT;
  std::string previous;
  for (const auto& name : names) {
    if (!name.empty()) addAbstractDoodle(nodeCache, name);
    // An empty name breaks the chain. For example, names a, "", b make no link at all, because
    // previous is empty when b comes.
    if (!previous.empty() && !name.empty()) graph.link(previous, name, layer);
    previous = name;
  }
  return OK;
}

ResultCode starDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& center,
                       const std::unordered_set<std::string>& others, const std::string& layer) {
  if (!graph.hasLayer(layer)) return BAD_LAYER;
  if (!isAcceptableName(center) && !nodeCache.count(center)) return INVALID_ARGUMENT;
  if (!allAcceptable(nodeCache, others)) return INVALID_ARGUMENT;
  addAbstractDoodle(nodeCache, center);
  for (const auto& other : others) {
    // An empty entry among others gets neither a record nor a link.
    if (other.empty()) continue;
    addAbstractDoodle(nodeCache, other);
    graph.link(center, other, layer);
  }
  return OK;
}

ResultCode chainIntoPreviousLayers(Wumbix::Mpg& graph, NodeCache& nodeCache,
                                   const std::unordered_set<std::string>& names) {
  // Each link goes into the layer named after its earlier doodle. Taken in the order a, b, c, the
  // link a-b goes into layer "a" and b-c into layer "b".
  chainInto(graph, nodeCache, names, [](const std::string& p, const std::string&) { return p; });
  return OK;
}

ResultCode chainIntoOwnLayers(Wumbix::Mpg& graph, NodeCache& nodeCache,
                              const std::unordered_set<std::string>& names) {
  // Here the link a-b goes into layer "b" and b-c into layer "c".
  chainInto(graph, nodeCache, names, [](const std::string&, const std::string& s) { return s; });
  return OK;
}

ResultCode starIntoCenterLayer(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& center,
                               const std::unordered_set<std::string>& others) {
  addAbstractDoodle(nodeCache, center);
  for (const auto& other : others) {
    addAbstractDoodle(nodeCache, other);
    // Every spoke goes into the layer named after center, or nowhere if that layer doesn't exist.
    linkIfLayer(graph, center, other, center);
  }
  return OK;
}
