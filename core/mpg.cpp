/*
 * Keeps each layer as a map from member id to its neighbour set. The free functions act on one
 * LayerMap, and the Wumbix::Mpg methods pick a layer from the layers field and hand it to them. An
 * id is a member when it has a key in the layer, so a member can have an empty set, and both link
 * and linkDirected give each endpoint a key. Only unlink drops members whose sets go empty.
 */
#include "core/mpg.h"

void addDoodle(LayerMap& layer, const std::string& id) { layer.try_emplace(id); }

void eraseDoodle(LayerMap& layer, const std::string& id) {
  layer.erase(id);
  // Every other member's set is scanned, because a directed link leaves no back-reference that
  // would show which sets mention id.
  for (auto& [member, set] : layer) set.erase(id);
}

void unlink(LayerMap& layer, const std::string& a, const std::string& b) {
  layer.at(a).erase(b);
  layer.at(b).erase(a);
  if (layer.at(a).empty()) layer.erase(a);
  // b is looked up with find rather than at, because when a and b are the same id its entry can
  // already be gone after the line above.
  auto it = layer.find(b);
  if (it != layer.end() && it->second.empty()) layer.erase(it);
}

std::unordered_set<std::string> neighbours(const LayerMap& layer, const std::string& id) {
  auto it = layer.find(id);
  return it == layer.end() ? std::unordered_set<std::string>{} : it->second;
}

std::unordered_set<std::string> doodleIds(const LayerMap& layer) {
  std::unordered_set<std::string> ids;
  ids.reserve(layer.size());
  for (const auto& [id, set] : layer) ids.insert(id);
  return ids;
}

namespace Wumbix {

ResultCode Mpg::addLayer(const std::string& name) {
  layers.try_emplace(name);
  return OK;
}

ResultCode Mpg::removeLayer(const std::string& name) {
  layers.erase(name);
  return OK;
}

ResultCode Mpg::eraseDoodleEverywhere(const std::string& id) {
  // The layer named id is removed first, so the loop below never visits it.
  layers.erase(id);
  for (auto& [name, layer] : layers) eraseDoodle(layer, id);
  return OK;
}

ResultCode Mpg::link(const std::string& a, const std::string& b, const std::string& layer) {
  LayerMap& map = layers.at(layer);
  auto& aSet = map[a];
  map.try_emplace(b);
  aSet.insert(b);  // rehashing the map never moves its values, so aSet stays valid
  map[b].insert(a);
  return OK;
}

ResultCode Mpg::linkDirected(const std::string& a, const std::string& b, const std::string& layer) {
  LayerMap& map = layers.at(layer);
  // When b is new it gets a key with an empty set, so it counts as a member even though a is not
  // added to its set.
  map[a].insert(b);
  map.try_emplace(b);
  return OK;
}

ResultCode Mpg::unlink(const std::string& a, const std::string& b, const std::string& layer) {
  // This uses find rather than at, so a missing layer returns BAD_LAYER instead of throwing. The
  // per-layer step is then named with :: because this member's name hides it.
  auto it = layers.find(layer);
  if (it == layers.end()) return BAD_LAYER;
  ::unlink(it->second, a, b);
  return OK;
}

ResultCode Mpg::removeFromLayer(const std::string& id, const std::string& layer) {
  eraseDoodle(layers.at(layer), id);
  return OK;
}

bool Mpg::hasDoodle(const std::string& id) const {
  for (const auto& [name, layer] : layers) {
    if (layer.count(id)) return true;
  }
  return false;
}

std::unordered_set<std::string> Mpg::allDoodles() const {
  std::unordered_set<std::string> ids;
  for (const auto& [name, layer] : layers) {
    for (const auto& [id, set] : layer) ids.insert(id);
  }
  return ids;
}

bool Mpg::isInLayer(const std::string& id, const std::string& layer) const {
  auto it = layers.find(layer);
  return it != layers.end() && it->second.count(id) > 0;
}

std::unordered_set<std::string> Mpg::layerDoodles(const std::string& layer) const {
  auto it = layers.find(layer);
  return it == layers.end() ? std::unordered_set<std::string>{} : doodleIds(it->second);
}

bool Mpg::hasLayer(const std::string& name) const { return layers.count(name) > 0; }

std::unordered_set<std::string> Mpg::layerNames() const {
  std::unordered_set<std::string> names;
  for (const auto& [name, layer] : layers) names.insert(name);
  return names;
}

std::unordered_set<std::string> Mpg::layersOf(const std::string& id) const {
  std::unordered_set<std::string> names;
  for (const auto& [name, layer] : layers) {
    if (layer.count(id)) names.insert(name);
  }
  return names;
}

std::unordered_set<std::string> Mpg::neighbours(const std::string& id,
                                                const std::string& layer) const {
  auto it = layers.find(layer);
  return it == layers.end() ? std::unordered_set<std::string>{} : ::neighbours(it->second, id);
}

std::unordered_map<std::string, std::unordered_set<std::string>> Mpg::neighboursByLayer(
    const std::string& id) const {
  std::unordered_map<std::string, std::unordered_set<std::string>> result;
  for (const auto& [name, layer] : layers) result.emplace(name, ::neighbours(layer, id));
  return result;
}

}  // namespace Wumbix
