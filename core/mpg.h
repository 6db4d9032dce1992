// The connectome: links between doodle ids, kept in named layers.
#ifndef WUMBIX_CORE_MPG_H_
#define WUMBIX_CORE_MPG_H_

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/types.h"

// One layer: each member's id with the set of its neighbours' ids. A member may have no neighbours.
using LayerMap = std::unordered_map<std::string, std::unordered_set<std::string>>;

// Per-layer steps behind the graph's methods.
// Gives id an empty entry unless it is a member already.
void addDoodle(LayerMap& layer, const std::string& id);
// Removes id's entry and every mention of id; members left without neighbours stay.
void eraseDoodle(LayerMap& layer, const std::string& id);
// Removes the link a-b both ways and drops an endpoint whose set became empty.
// Both must be members (strict lookup).
void unlink(LayerMap& layer, const std::string& a, const std::string& b);
// A copy of id's neighbour set; empty for a non-member.
std::unordered_set<std::string> neighbours(const LayerMap& layer, const std::string& id);
// The ids of the layer's members.
std::unordered_set<std::string> doodleIds(const LayerMap& layer);

namespace Wumbix {

// A value type; results that are sets or maps are fresh copies. "Strict" methods raise
// std::out_of_range for a missing layer or member: callers make sure the key exists.
class Mpg {
 public:
  std::unordered_map<std::string, LayerMap> layers;

  // Adds an empty layer; an existing layer is kept as it is.
  ResultCode addLayer(const std::string& name);
  // Removes the layer with all its entries; nothing when it is missing.
  ResultCode removeLayer(const std::string& name);
  // Removes the layer named id, and id's entries and mentions in every other layer.
  ResultCode eraseDoodleEverywhere(const std::string& id);
  // Links a and b both ways, making them members. The layer must exist (strict).
  ResultCode link(const std::string& a, const std::string& b, const std::string& layer);
  // Adds b to a's set only, making both members. The layer must exist (strict).
  ResultCode linkDirected(const std::string& a, const std::string& b, const std::string& layer);
  // Removes the link; a member whose set becomes empty leaves the layer. BAD_LAYER for a missing
  // layer; both ids must be members (strict).
  ResultCode unlink(const std::string& a, const std::string& b, const std::string& layer);
  // Removes id's entry and mentions from one layer, which must exist (strict).
  ResultCode removeFromLayer(const std::string& id, const std::string& layer);

  bool hasDoodle(const std::string& id) const;
  std::unordered_set<std::string> allDoodles() const;
  bool isInLayer(const std::string& id, const std::string& layer) const;
  std::unordered_set<std::string> layerDoodles(const std::string& layer) const;
  bool hasLayer(const std::string& name) const;
  std::unordered_set<std::string> layerNames() const;
  std::unordered_set<std::string> layersOf(const std::string& id) const;
  std::unordered_set<std::string> neighbours(const std::string& id, const std::string& layer) const;
  // One entry per layer of the graph, empty where id has no neighbours.
  std::unordered_map<std::string, std::unordered_set<std::string>> neighboursByLayer(
      const std::string& id) const;
};

}  // namespace Wumbix

#endif  // WUMBIX_CORE_MPG_H_
