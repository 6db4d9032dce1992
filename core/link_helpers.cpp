/*
 * Holds the small graph and node-cache rules that layer, merge and replace operations share. Each
 * function works only on the Mpg or NodeCache passed in, so callers must hold them consistent
 * between calls. attachOrphanToOrigin and the copy helpers check that the target layer exists
 * first, because linking into a missing layer would throw. The unlink steps stop at the first
 * non-OK code and leave earlier cuts in place.
 */
#include "core/link_helpers.h"

#include <string_view>

namespace fs = std::filesystem;

bool addAbstractDoodle(NodeCache& nodeCache, const std::string& id) {
  // An existing record is left untouched, so a caller that then sets a flag on nodeCache.at(id)
  // updates the old record rather than a fresh one.
  if (nodeCache.count(id)) return false;
  DoodleRecord record;
  record.abstract = true;
  record.path = STATE_DIR / id;
  record.name = id;
  nodeCache.emplace(id, std::move(record));
  return true;
}

namespace {

// Sums neighbour-set sizes over every layer: one neighbour in "base" and two in "meta" gives 3,
// and only 0 counts as orphaned.
std::size_t linkCount(const Wumbix::Mpg& mpg, const std::string& doodle) {
  std::size_t count = 0;
  for (const auto& layer : mpg.layerNames()) count += mpg.neighbours(doodle, layer).size();
  return count;
}

// Links into a layer that may be missing; the graph would throw for one.
ResultCode linkIfLayer(Wumbix::Mpg& mpg, const std::string& a, const std::string& b,
                       const std::string& layer) {
  if (!mpg.hasLayer(layer)) return FAILED;
  return mpg.link(a, b, layer);
}

}  // namespace

ResultCode attachOrphanToOrigin(Wumbix::Mpg& mpg, const std::string& doodle,
                                const std::string& layer) {
  // Only the "meta" neighbours count here, so a doodle keeping its "base" links is still hung
  // under "origin" in "meta".
  if (layer == META && mpg.neighbours(doodle, META).empty()) {
    return linkIfLayer(mpg, ORIGIN, doodle, META);
  }
  // Any remaining link in any layer leaves the doodle where it is.
  if (linkCount(mpg, doodle) == 0) return linkIfLayer(mpg, doodle, ORIGIN, BASE);
  return OK;
}

void copyLinksVia(Wumbix::Mpg& mpg, const std::string& x, const std::string& y) {
  if (!mpg.hasLayer(y)) return;
  for (const auto& member : mpg.layerDoodles(x)) {
    for (const auto& neighbour : mpg.neighbours(member, x)) mpg.link(member, neighbour, y);
  }
}

void copyLayerRenamed(Wumbix::Mpg& mpg, const std::string& x, const std::string& y) {
  if (!mpg.hasLayer(y)) return;
  for (const auto& member : mpg.layerDoodles(x)) {
    const auto neighbours = mpg.neighbours(member, x);
    // With layer x holding the link x–a, member x gives y–a and member a gives a–x, both linked in
    // y.
    const std::string& renamed = member == x ? y : member;
    for (const auto& neighbour : neighbours) mpg.link(renamed, neighbour, y);
  }
}

void copyAllLinks(Wumbix::Mpg& mpg, const std::string& x, const std::string& y) {
  for (const auto& [layer, neighbours] : mpg.neighboursByLayer(x)) {
    for (const auto& neighbour : neighbours) mpg.link(y, neighbour, layer);
  }
}

bool isHiddenPath(const fs::path& p) {
  fs::path current = p;
  // For "a/.cfg/f" the loop checks "f" and then ".cfg", returning true; for "a/b" the parent
  // becomes empty after "a", and the result is false.
  while (!current.empty() && current != current.root_path()) {
    const std::string name = current.filename().string();
    if (!name.empty() && name.front() == '.') return true;
    fs::path parent = current.parent_path();
    // "//" is its own parent without being its root path.
    if (parent == current) return false;
    current = std::move(parent);
  }
  return false;
}

bool hasUserLayer(const Wumbix::Mpg& mpg) {
  for (const auto& [name, layer] : mpg.layers) {
    if (name != BASE && name != META) return true;
  }
  return false;
}

namespace {

// Cuts c from the other members of cs in layer while c is still a member there.
ResultCode unlinkAmong(Wumbix::Mpg& mpg, const std::string& c,
                       const std::unordered_set<std::string>& cs, const std::string& layer) {
  for (const auto& other : cs) {
    if (!mpg.isInLayer(c, layer)) break;
    if (other == c || !mpg.isInLayer(other, layer)) continue;
    if (ResultCode code = mpg.unlink(c, other, layer); code != OK) return code;
  }
  return OK;
}

ResultCode unlinkPair(Wumbix::Mpg& mpg, const std::string& c, const std::string& a,
                      const std::unordered_set<std::string>& cs, const std::string& layer) {
  // A pair not both in the layer has nothing to cut there, so it counts as success.
  if (!mpg.isInLayer(c, layer) || !mpg.isInLayer(a, layer)) return OK;
  // When a is c itself, no self-unlink is attempted, but c is still cut from the rest of cs.
  if (a != c) {
    if (ResultCode code = mpg.unlink(c, a, layer); code != OK) return code;
  }
  return unlinkAmong(mpg, c, cs, layer);
}

}  // namespace

ResultCode unlinkSets(Wumbix::Mpg& mpg, const std::unordered_set<std::string>& a,
                      const std::unordered_set<std::string>& l,
                      const std::unordered_set<std::string>& c) {
  for (const auto& cId : c) {
    for (const auto& aId : a) {
      for (const auto& layer : l) {
        if (ResultCode code = unlinkPair(mpg, cId, aId, c, layer); code != OK) return code;
      }
    }
  }
  return OK;
}

ResultCode copyLinksToTarget(Wumbix::Mpg& mpg, const std::unordered_set<std::string>& s,
                             const std::unordered_set<std::string>& l, const std::string& a,
                             const std::string& b) {
  if (a == b) return INCOMPATIBLE_PARAMETERS;
  for (const auto& layer : l) {
    // Layers come in unordered_set order, so which layers were already copied before this return
    // is unspecified.
    if (layer == b) return NOTHING_DONE;
    if (layer == a) continue;
    for (const auto& neighbour : mpg.neighbours(a, layer)) {
      // a's link to b would become b's link to itself.
      if (s.count(neighbour) && neighbour != b) mpg.link(b, neighbour, layer);
    }
  }
  return OK;
}

bool isValidName(const std::string& name) {
  constexpr std::string_view forbidden = "<>:\"/\\|?*";
  return name.find_first_of(forbidden) == std::string::npos;
}
