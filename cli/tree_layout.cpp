#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/color.h"
#include "cli/display_controller.h"
#include "cli/glyphs.h"

namespace {

// An entry of the view with its id, as the walk passes it from level to level.
struct Placed {
  const std::string* id;
  ViewEntry* entry;
};

// Entries by id in one flat open-addressed table: no allocation per entry, and a probe touches
// the stored hash before the id, so a lookup stays linear in its links and mostly in cache.
class EntryIndex {
 public:
  explicit EntryIndex(View& view) {
    std::size_t capacity = 16;
    while (capacity < view.entries.size() * 2) capacity *= 2;
    mask = capacity - 1;
    slots.resize(capacity);
    for (auto& [id, entry] : view.entries) {
      const std::size_t hash = std::hash<std::string_view>{}(id);
      std::size_t at = hash & mask;
      while (slots[at].placed.id != nullptr) at = (at + 1) & mask;
      slots[at] = Slot{hash, Placed{&id, &entry}};
    }
  }

  // The entry of id, or null when id is not in view.
  const Placed* find(std::string_view id) const {
    const std::size_t hash = std::hash<std::string_view>{}(id);
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const Slot& slot = slots[at];
      if (slot.placed.id == nullptr) return nullptr;
      if (slot.hash == hash && *slot.placed.id == id) return &slot.placed;
    }
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    Placed placed{nullptr, nullptr};
  };
  std::vector<Slot> slots;
  std::size_t mask = 0;
};

// The active layers that exist, each looked up once for the whole walk.
std::vector<std::pair<const std::string*, const LayerMap*>> activeLayers(
    const ReplSession& session) {
  std::vector<std::pair<const std::string*, const LayerMap*>> layers;
  for (const auto& name : session.layerMask) {
    auto it = session.connectome.layers.find(name);
    if (it != session.connectome.layers.end()) layers.emplace_back(&name, &it->second);
  }
  return layers;
}

// Appends id's neighbours in the active layers that have an entry to next, giving each the layer
// it is first reached through. Neighbours laid out already are left out: they would be skipped.
void appendNeighbours(const std::string& id, const EntryIndex& index,
                      const std::vector<std::pair<const std::string*, const LayerMap*>>& layers,
                      std::vector<Placed>& next) {
  for (const auto& [name, layer] : layers) {
    auto members = layer->find(id);
    if (members == layer->end()) continue;
    for (const auto& neighbour : members->second) {
      const Placed* found = index.find(neighbour);
      if (found == nullptr) continue;
      ViewEntry& entry = *found->entry;
      if (entry.layer.empty()) entry.layer = *name;
      if (!entry.visited) next.push_back(*found);
    }
  }
}

// Unreached entries go to the fixed depth; each row learns whether it sits above the focus and
// which depth-1 connector's trunk crosses it.
void orderEntries(View& view, const std::string& root) {
  auto focus = view.entries.find(root);
  bool above = true;
  for (auto it = view.entries.begin(); it != view.entries.end(); ++it) {
    ViewEntry& entry = it->second;
    if (it == focus) {
      above = false;
    } else if (entry.depth == 0) {
      entry.depth = UNREACHED_DEPTH;
      entry.layer.clear();
    }
    entry.above = above;
  }
  std::string trunk;
  for (auto it = view.entries.begin(); it != focus; ++it) {
    it->second.trunkLayer = trunk;
    if (it->second.depth == 1) trunk = it->second.layer;
  }
  trunk.clear();
  for (auto it = view.entries.rbegin(); it->first != root; ++it) {
    if (it->second.depth == 1) {
      trunk = it->second.layer;
    } else {
      it->second.trunkLayer = trunk;
    }
  }
}

// An empty layer differs from every current layer, an empty one included.
bool differs(const std::string& layer, const std::string& currentLayer) {
  return layer.empty() || layer != currentLayer;
}

const Color::ForegroundColor& colorOf(const View& view, const std::string& layer) {
  auto it = view.layerColors.find(layer);
  return it == view.layerColors.end() ? COLOR_GREY : it->second;
}

}  // namespace

void ReplDisplayController::layoutTreeLevel(View& view, const ReplSession& session, Level current,
                                            Level /*next*/, std::int16_t depth) {
  const EntryIndex index(view);
  const auto layers = activeLayers(session);
  // The levels after the given one are kept as entries found already, so that no id is looked
  // up twice; the order of the walk is the same as with lists of ids.
  std::vector<Placed> level;
  std::vector<Placed> following;
  for (const auto& id : *current) {
    if (const Placed* found = index.find(id)) level.push_back(*found);
  }
  while (!level.empty()) {
    following.clear();
    for (const Placed& at : level) {
      if (at.entry->visited) continue;
      appendNeighbours(*at.id, index, layers, following);
      at.entry->visited = true;
      at.entry->depth = depth;
    }
    std::swap(level, following);
    // The field can't hold more; deeper doodles stay reached rather than wrap around.
    if (depth < std::numeric_limits<std::int16_t>::max()) ++depth;
  }
}

void ReplDisplayController::drawTree(View& view, const ReplSession& session) {
  const std::string root =
      view.entries.count(rotation.focus) ? rotation.focus : view.entries.begin()->first;
  for (auto& [id, entry] : view.entries) {
    entry.visited = false;
    entry.depth = 0;
    entry.above = true;
    entry.trunkLayer.clear();
    entry.layer.clear();
  }
  layoutTreeLevel(view, session, std::make_shared<std::vector<std::string>>(1, root),
                  std::make_shared<std::vector<std::string>>(), 0);
  orderEntries(view, root);
  for (const auto& [id, entry] : view.entries) {
    if (id == root) {
      renderBuffer += " ";
      drawDoodle(session, id, entry, true);
    } else {
      drawEntry(view, session, id, entry);
    }
  }
}

void ReplDisplayController::drawEntry(const View& view, const ReplSession& session,
                                      const std::string& id, const ViewEntry& entry) {
  const std::string& current = session.currentLayer;
  const bool dashed = monochromeStyle && differs(entry.layer, current);
  const Color::ForegroundColor& lineColor = color ? colorOf(view, entry.layer)
                                            : differs(entry.layer, current) ? COLOR_GREY
                                                                            : COLOR_RESET;
  if (entry.depth == 1) {
    lineColor.appendTo(renderBuffer);
    renderBuffer += " ";
    renderBuffer += entry.above ? GLYPH_CORNER_UP : GLYPH_CORNER_DOWN;
    renderBuffer += dashed ? GLYPH_CONNECTOR_DASHED : GLYPH_CONNECTOR;
  } else {
    drawTrunkCell(view, entry, current);
    const int levels = std::min(entry.depth, MAX_INDENT_DEPTH) - 2;
    for (int level = 0; level < levels; ++level) renderBuffer += INDENT_STEP;
    lineColor.appendTo(renderBuffer);
    renderBuffer += entry.layer.empty() ? GLYPH_NO_STUB : dashed ? GLYPH_STUB_DASHED : GLYPH_STUB;
  }
  drawDoodle(session, id, entry, false);
}

void ReplDisplayController::drawTrunkCell(const View& view, const ViewEntry& entry,
                                          const std::string& currentLayer) {
  const std::string& trunk = entry.trunkLayer;
  if (trunk.empty()) {
    renderBuffer += GLYPH_NO_TRUNK;
    return;
  }
  // The colour is looked up only for the lines that draw it: without colour a trunk of the
  // current layer, the common row, needs none.
  if (monochromeStyle && differs(trunk, currentLayer)) {
    colorOf(view, trunk).appendTo(renderBuffer);
    renderBuffer += GLYPH_TRUNK_DASHED;
  } else if (color) {
    colorOf(view, trunk).appendTo(renderBuffer);
    renderBuffer += GLYPH_TRUNK;
  } else if (differs(trunk, currentLayer)) {
    COLOR_GREY.appendTo(renderBuffer);
    renderBuffer += GLYPH_TRUNK;
  } else {
    renderBuffer += GLYPH_TRUNK;
  }
  COLOR_RESET.appendTo(renderBuffer);
}

void ReplDisplayController::drawDoodle(const ReplSession& session, const std::string& id,
                                       const ViewEntry& entry, bool focus) {
  // The repair found the record already; only a selected doodle it put in view is looked up.
  const DoodleRecord* record = entry.record;
  if (record == nullptr) {
    auto found = session.nodeCache.find(id);
    if (found != session.nodeCache.end()) record = &found->second;
  }
  renderBuffer += record && record->layer ? GLYPH_CIRCLE_LAYER : GLYPH_CIRCLE;
  renderBuffer += " ";
  if (!focus) COLOR_RESET.appendTo(renderBuffer);
  printDoodleName(id, record);
  if (session.selection.count(id)) renderBuffer += SELECTION_MARK;
  renderBuffer += "\n";
}
