#include "core/base_meta_rebuild.h"

#include <cstdint>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/link_helpers.h"

namespace {

bool isDerivedLayer(const std::string& name) { return name == BASE || name == META; }

using Neighbours = std::unordered_set<std::string>;

// Links each entry to its parent's name in "base" as the graph's link would. Entries of one
// directory mostly follow each other, so the parent's set is looked up once for a run of them.
class BaseHanger {
 public:
  explicit BaseHanger(LayerMap& base) : base_(base) {}

  // The entry's member comes before its parent's, as link makes them: the order of insertion
  // decides the layer's iteration order, which the layer file and listings show.
  void hang(const std::string& name, std::string_view parent) {
    if (parent.empty()) parent = ORIGIN;
    Neighbours& own = base_[name];  // a new member never moves an existing set
    if (parentSet_ == nullptr || parent != parentName_) {
      parentName_.assign(parent);
      parentSet_ = &base_[parentName_];
    }
    own.insert(parentName_);
    parentSet_->insert(name);
  }

 private:
  LayerMap& base_;
  std::string parentName_;
  Neighbours* parentSet_ = nullptr;
};

constexpr std::size_t RELEASE_EVERY = 4096;

// No reserve ahead: the layer grows as link would grow it, so that it iterates in the same order.
// Given a listing to consume, it frees the entries hung as it goes.
void hangEntries(LayerMap& base, NodeCache& nodeCache, const TreeListing& listing,
                 TreeListing* consumed = nullptr) {
  BaseHanger hanger(base);
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const TreeEntry& entry = listing[i];
    std::string name(entry.name());
    if (entry.isDirectory) addAbstractDoodle(nodeCache, name);
    // The map's root hangs under nothing: an entry of its name, which is no doodle, would link it
    // to itself or below a folder. What such a folder holds still hangs under the root.
    if (name != ORIGIN) hanger.hang(name, entry.parentName());
    if (consumed && i % RELEASE_EVERY == 0) consumed->releaseBefore(i + 1);
  }
}

// An abstract doodle pulled into "base" as an earlier record's parent keeps that place, so
// membership is tested as the walk goes.
void hangAbstractDoodles(Wumbix::Mpg& graph, const NodeCache& nodeCache) {
  for (const auto& [id, record] : nodeCache) {
    if (record.abstract && !graph.isInLayer(id, BASE))
      graph.link(id, baseParentOf(graph, id), BASE);
  }
}

// consumed, when given, is listing itself, emptied once its entries are hung.
void rebuildBase(Wumbix::Mpg& graph, NodeCache& nodeCache, const TreeListing& listing,
                 TreeListing* consumed) {
  graph.removeLayer(BASE);
  graph.addLayer(BASE);
  hangEntries(graph.layers.at(BASE), nodeCache, listing, consumed);
  if (consumed) *consumed = TreeListing();
  hangAbstractDoodles(graph, nodeCache);
}

// The key with the greatest value; the first met wins among equals, none beats 0.
template <typename Map>
std::pair<std::string, std::int32_t> firstGreatest(const Map& counts) {
  std::pair<std::string, std::int32_t> best{ORIGIN, 0};
  for (const auto& [key, count] : counts) {
    if (count > best.second) best = {key, count};
  }
  return best;
}

bool isNested(const Wumbix::Mpg& graph, const std::string& name) {
  for (const auto& [other, members] : graph.layers) {
    if (!isDerivedLayer(other) && members.count(name)) return true;
  }
  return false;
}

// The layers, other than "base" and "meta", whose doodle lies in no layer but those two. Taken
// from the set of all names, so that it iterates in the order in which "meta" links them.
std::unordered_set<std::string> topLevelLayers(const Wumbix::Mpg& graph) {
  std::unordered_set<std::string> top = graph.layerNames();
  top.erase(BASE);
  top.erase(META);
  for (auto it = top.begin(); it != top.end();) {
    it = isNested(graph, *it) ? top.erase(it) : std::next(it);
  }
  return top;
}

}  // namespace

ResultCode rebuildBaseLayer(Wumbix::Mpg& graph, NodeCache& nodeCache,
                            const std::filesystem::path& dir) {
  return rebuildBaseLayer(graph, nodeCache, walkWorkingTree(dir));
}

ResultCode rebuildBaseLayer(Wumbix::Mpg& graph, NodeCache& nodeCache, const TreeListing& listing) {
  rebuildBase(graph, nodeCache, listing, nullptr);
  return OK;
}

ResultCode rebuildBaseLayer(Wumbix::Mpg& graph, NodeCache& nodeCache, TreeListing&& listing) {
  rebuildBase(graph, nodeCache, listing, &listing);
  return OK;
}

std::string baseParentOf(const Wumbix::Mpg& graph, const std::string& id) {
  auto byLayer = graph.neighboursByLayer(id);
  byLayer.erase(BASE);
  byLayer.erase(META);
  std::unordered_map<std::string, std::int32_t> layerSizes;
  std::unordered_map<std::string, std::int32_t> neighbourCounts;
  for (const auto& [layer, neighbours] : byLayer) {
    layerSizes[layer] = static_cast<std::int32_t>(neighbours.size());
    for (const std::string& neighbour : neighbours) ++neighbourCounts[neighbour];
  }
  auto shared = firstGreatest(neighbourCounts);
  if (shared.second >= 2) return shared.first;
  return firstGreatest(layerSizes).first;
}

ResultCode rebuildMetaLayer(Wumbix::Mpg& graph) {
  std::unordered_set<std::string> top = topLevelLayers(graph);
  if (top.empty()) return FAILED;
  graph.removeLayer(META);
  graph.addLayer(META);
  if (top.size() == 1) {
    copyLinksVia(graph, *top.begin(), META);
  } else {
    for (const std::string& layer : top) graph.link(META, layer, META);
  }
  return OK;
}

ResultCode dropEmptyLayers(Wumbix::Mpg& graph) {
  for (auto it = graph.layers.begin(); it != graph.layers.end();) {
    if (it->second.empty() && !isDerivedLayer(it->first)) {
      it = graph.layers.erase(it);
    } else {
      ++it;
    }
  }
  return OK;
}
