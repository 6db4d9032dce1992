/*
 * Lays out and draws the tree view of a render. RowLinks gives each ViewRows row its neighbours
 * over the active layers, and a breadth-first walk gives every row it reaches a depth and the
 * layer of the link that reached it. drawTree walks from the focus and orders the rows around it.
 * It then writes each row's layout back into its ViewEntry while appending the row's line to
 * renderBuffer. layoutTreeLevel runs the same walk from a level of ids and only writes the result
 * back.
 */
#include <algorithm>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/color.h"
#include "cli/display_controller.h"
#include "cli/glyphs.h"
#include "cli/row_links.h"
#include "cli/view_rows.h"

namespace {

// A layer's place in the result is the layer number that RowLinks, the walk and the styles use.
// Mask names with no layer in the connectome are skipped, so the numbers have no gaps. The
// pointers point into the session.
ActiveLayers activeLayers(const ReplSession& session) {
  ActiveLayers layers;
  for (const auto& name : session.layerMask) {
    auto it = session.connectome.layers.find(name);
    if (it != session.connectome.layers.end()) layers.emplace_back(&name, &it->second);
  }
  return layers;
}

// The breadth-first walk from level onwards: a row is placed at the depth it is first taken up,
// and takes the layer of the first link that reaches it.
void walk(ViewRows& rows, const RowLinks& links, std::vector<std::uint32_t> level,
          std::int16_t depth) {
  std::vector<std::uint32_t> following;
  while (!level.empty()) {
    following.clear();
    for (const std::uint32_t row : level) {
      ViewRow& at = rows.rows[row];
      // A row can be queued more than once, by several neighbours or on later levels. Only its
      // first take-up counts, which fixes its depth at the level it was first taken from.
      if (at.visited) continue;
      links.forEach(row, [&](std::uint32_t neighbour, std::uint32_t layer) {
        ViewRow& reached = rows.rows[neighbour];
        // Only the first link sets the layer: a row reached from layers 0 and 1 in that order
        // stays 0. A row that already holds a layer, KEPT_LAYER included, keeps it.
        if (reached.layer == ViewRow::NO_LAYER) reached.layer = layer;
        if (!reached.visited) following.push_back(neighbour);
      });
      at.visited = true;
      at.depth = depth;
    }
    std::swap(level, following);
    // The field can't hold more; deeper doodles stay reached rather than wrap around.
    if (depth < std::numeric_limits<std::int16_t>::max()) ++depth;
  }
}

// Unreached rows go to the fixed depth; each row learns whether it sits above the focus and
// which depth-1 connector's trunk crosses it.
void orderRows(std::span<ViewRow> rows, std::size_t focus) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    ViewRow& at = rows[row];
    // Apart from the focus, a row still at depth 0 was never reached, since the walk gives rows it
    // reaches depth 1 or more.
    if (row != focus && at.depth == 0) {
      at.depth = UNREACHED_DEPTH;
      at.layer = ViewRow::NO_LAYER;
    }
    at.above = row < focus;
  }
  std::uint32_t trunk = ViewRow::NO_LAYER;
  // Above the focus, a row takes the layer of the nearest depth-1 row above it, read before a
  // depth-1 row records its own. With the focus at 5 and depth-1 rows at 1 and 3, rows 0 and 1 get
  // NO_LAYER, rows 2 and 3 get row 1's layer, and row 4 gets row 3's.
  for (std::size_t row = 0; row < focus; ++row) {
    rows[row].trunk = trunk;
    if (rows[row].depth == 1) trunk = rows[row].layer;
  }
  trunk = ViewRow::NO_LAYER;
  // Below the focus the same runs from the bottom up, but depth-1 rows keep their trunk as it was;
  // a focus on the last row skips this loop.
  for (std::size_t row = rows.size() - 1; row > focus; --row) {
    if (rows[row].depth == 1) {
      trunk = rows[row].layer;
    } else {
      rows[row].trunk = trunk;
    }
  }
}

// An empty layer differs from every current layer, an empty one included.
bool differs(const std::string& layer, const std::string& currentLayer) {
  return layer.empty() || layer != currentLayer;
}

const Color::ForegroundColor& colorOf(const View& view, const std::string& layer) {
  auto it = view.layerColors.find(layer);
  // A layer that view has no colour for, the no-layer style's empty name among them, is drawn
  // grey.
  return it == view.layerColors.end() ? COLOR_GREY : it->second;
}

}  // namespace

// How the lines of one layer are drawn, worked out once a render.
struct ReplDisplayController::LayerStyle {
  const std::string* name;
  const Color::ForegroundColor* color;  // the layer's colour in view
  bool differs;                         // from the current layer
};

void ReplDisplayController::layoutTreeLevel(View& view, const ReplSession& session, Level current,
                                            Level /*next*/, std::int16_t depth) {
  ViewRows rows(view);
  for (ViewRow& row : rows.rows) {
    // The entries carry the results of earlier levels. A row whose entry already names a layer is
    // marked KEPT_LAYER, so the walk's NO_LAYER test leaves it alone.
    row.visited = row.entry->visited;
    row.depth = row.entry->depth;
    if (!row.entry->layer.empty()) row.layer = ViewRow::KEPT_LAYER;
  }
  const ActiveLayers layers = activeLayers(session);
  RowLinks links;
  links.reset(rows, layers);
  std::vector<std::uint32_t> level;
  for (const auto& id : *current) {
    const std::uint32_t row = rows.find(id);
    if (row != ViewRows::NOT_IN_VIEW) level.push_back(row);
  }
  walk(rows, links, std::move(level), depth);
  for (const ViewRow& row : rows.rows) {
    row.entry->visited = row.visited;
    row.entry->depth = row.depth;
    // Only an index into layers is written back, so a layer name the entry already held stays as
    // it was.
    if (row.layer < layers.size()) row.entry->layer = *layers[row.layer].first;
  }
}

void ReplDisplayController::drawTree(View& view, const ReplSession& session) {
  const std::string& root =
      view.entries.count(rotation.focus) ? rotation.focus : view.entries.begin()->first;
  if (!rowsValid) rows.reset(view);
  // Rows left valid before this call serve this one render only; clearing the flag makes the next
  // render rebuild them.
  rowsValid = false;
  layers = activeLayers(session);
  links.reset(rows, layers);
  const std::uint32_t focus = rows.find(root);
  walk(rows, links, {focus}, 0);
  orderRows(rows.rows, focus);
  for (const auto& id : session.selection) {
    const std::uint32_t row = rows.find(id);
    if (row != ViewRows::NOT_IN_VIEW) rows.rows[row].selected = true;
  }
  // The last style is that of no layer.
  const std::string noLayer;
  // The styles point at noLayer, which lives only for this call.
  std::vector<LayerStyle> styles;
  styles.reserve(layers.size() + 1);
  for (const auto& layer : layers) styles.push_back({layer.first, nullptr, false});
  styles.push_back({&noLayer, nullptr, false});
  for (LayerStyle& style : styles) {
    style.color = &colorOf(view, *style.name);
    style.differs = differs(*style.name, session.currentLayer);
  }
  auto styleOf = [&](std::uint32_t layer) -> const LayerStyle& {
    // NO_LAYER and any other index past the active layers take the last, no-layer style: with
    // three layers that is styles[3].
    return styles[std::min<std::size_t>(layer, layers.size())];
  };
  for (std::uint32_t row = 0; row < rows.rows.size(); ++row) {
    const ViewRow& at = rows.rows[row];
    ViewEntry& entry = *at.entry;
    // The entries keep the layout as the model has it.
    entry.visited = at.visited;
    entry.depth = at.depth;
    entry.above = at.above;
    entry.layer = *styleOf(at.layer).name;
    entry.trunkLayer = *styleOf(at.trunk).name;
    // The focus row draws no connector, only a blank before its circle.
    if (row == focus) {
      renderBuffer += " ";
      drawDoodle(session, rows.id(row), at, true);
    } else {
      drawEntry(session, rows.id(row), at, styleOf(at.layer), styleOf(at.trunk));
    }
  }
}

void ReplDisplayController::drawEntry(const ReplSession& session, std::string_view id,
                                      const ViewRow& row, const LayerStyle& layer,
                                      const LayerStyle& trunk) {
  // In monochrome style, dashes stand in for colour when the layer is not the current one.
  const bool dashed = monochromeStyle && layer.differs;
  // With colour off, a line is grey when its layer differs from the current one and plain
  // otherwise.
  const Color::ForegroundColor& lineColor = color           ? *layer.color
                                            : layer.differs ? COLOR_GREY
                                                            : COLOR_RESET;
  if (row.depth == 1) {
    lineColor.appendTo(renderBuffer);
    renderBuffer += " ";
    renderBuffer += row.above ? GLYPH_CORNER_UP : GLYPH_CORNER_DOWN;
    renderBuffer += dashed ? GLYPH_CONNECTOR_DASHED : GLYPH_CONNECTOR;
  } else {
    drawTrunkCell(row, trunk);
    // Depth 2 sits right after the trunk cell with no indent, and each level beyond adds one
    // INDENT_STEP up to MAX_INDENT_DEPTH: depth 4 gives two.
    const int levels = std::min(row.depth, MAX_INDENT_DEPTH) - 2;
    for (int level = 0; level < levels; ++level) renderBuffer += INDENT_STEP;
    lineColor.appendTo(renderBuffer);
    renderBuffer += row.layer == ViewRow::NO_LAYER ? GLYPH_NO_STUB
                    : dashed                       ? GLYPH_STUB_DASHED
                                                   : GLYPH_STUB;
  }
  drawDoodle(session, id, row, false);
}

void ReplDisplayController::drawTrunkCell(const ViewRow& row, const LayerStyle& trunk) {
  // No trunk crosses this row, so the cell is drawn without colour codes.
  if (row.trunk == ViewRow::NO_LAYER) {
    renderBuffer += GLYPH_NO_TRUNK;
    return;
  }
  if (monochromeStyle && trunk.differs) {
    trunk.color->appendTo(renderBuffer);
    renderBuffer += GLYPH_TRUNK_DASHED;
  } else if (color) {
    trunk.color->appendTo(renderBuffer);
    renderBuffer += GLYPH_TRUNK;
  } else if (trunk.differs) {
    COLOR_GREY.appendTo(renderBuffer);
    renderBuffer += GLYPH_TRUNK;
  } else {
    renderBuffer += GLYPH_TRUNK;
  }
  // The reset keeps the trunk's colour off the indent that follows.
  COLOR_RESET.appendTo(renderBuffer);
}

void ReplDisplayController::drawDoodle(const ReplSession& session, std::string_view id,
                                       const ViewRow& row, bool focus) {
  // The repair read the record already; only a selected doodle it put in view is looked up.
  ViewEntry::RecordMarks record = row.entry->record;
  if (!record.known) {
    auto found = session.nodeCache.find(std::string(id));
    if (found != session.nodeCache.end())
      record = {true, found->second.abstract, found->second.layer};
  }
  // A doodle that is neither in its entry's record nor in the node cache is drawn as gone.
  if (!record.known) {
    drawGone(id, row);
    return;
  }
  renderBuffer += record.layer ? GLYPH_CIRCLE_LAYER : GLYPH_CIRCLE;
  renderBuffer += " ";
  // The circle is drawn in the connector's colour, and the reset keeps that colour off the name.
  if (!focus) COLOR_RESET.appendTo(renderBuffer);
  printDoodleName(id, record.abstract);
  if (row.selected) renderBuffer += SELECTION_MARK;
  renderBuffer += "\n";
}

void ReplDisplayController::drawGone(std::string_view id, const ViewRow& row) {
  // The glyph tells it without colour; the grey, drawn whatever the colour flag, tells it at once.
  COLOR_GREY.appendTo(renderBuffer);
  renderBuffer += GLYPH_CIRCLE_GONE;
  renderBuffer += " ";
  // The grey runs through the id and the selection mark; the reset comes only at the end of the
  // line.
  appendText(id);
  if (row.selected) renderBuffer += SELECTION_MARK;
  COLOR_RESET.appendTo(renderBuffer);
  renderBuffer += "\n";
}
