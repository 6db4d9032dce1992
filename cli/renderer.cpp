#include <algorithm>
#include <utility>

#include "cli/color.h"
#include "cli/display_controller.h"
#include "cli/heap_reserve.h"
#include "cli/terminal_text.h"

namespace {

constexpr int HUE_WHEEL_LENGTH = 765;

// The hue wheel: red to green, green to blue, blue back to red, over positions 0..764.
Color::ForegroundColor wheel(int p) {
  auto component = [](int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); };
  if (p < 255) return {component(p), component(255 - p), 0};
  if (p < 510) return {0, component(p - 255), component(510 - p)};
  return {component(765 - p), 0, component(p - 510)};
}

}  // namespace

void ReplDisplayController::render(View& view, const std::shared_ptr<ReplSession>& session) {
  // One allocation instead of a doubling series over megabytes. Room reserved beyond what the
  // frame needs is never touched, so it costs no memory.
  renderBuffer.reserve(std::max(frame.size(), (view.entries.size() + 2) * GUESSED_LINE_BYTES));
  adviseHugePages(renderBuffer.data(), renderBuffer.capacity());
  COLOR_GREY.appendTo(renderBuffer);
  appendText(session->workingDirectory.native());
  renderBuffer += "\n";
  COLOR_RESET.appendTo(renderBuffer);
  repairView(view, *session);
  colorLayers(view, *session);
  if (!view.entries.empty()) drawTree(view, *session);
  drawFooter(view, *session);
  // The buffer keeps the last frame's storage, so that a render of the same view allocates none.
  frame.swap(renderBuffer);
  renderBuffer.clear();
}

void ReplDisplayController::printDoodleName(const std::string& id, const NodeCache& nodeCache) {
  auto record = nodeCache.find(id);
  printDoodleName(id, record != nodeCache.end() && record->second.abstract);
}

void ReplDisplayController::printDoodleName(std::string_view id, bool abstract) {
  if (abstract) {
    renderBuffer += '[';
    appendText(id);
    renderBuffer += ']';
  } else {
    appendText(id);
  }
}

void ReplDisplayController::appendText(std::string_view text) {
  if (visibleControls) {
    TerminalText::appendVisible(renderBuffer, text);
  } else {
    renderBuffer += text;
  }
}

void ReplDisplayController::repairView(View& view, ReplSession& session) {
  rows.reset(view);
  markRecords(view, session.nodeCache);
  const std::size_t shown = view.entries.size();
  const bool dropped =
      std::erase_if(view.entries, [](const auto& entry) { return !entry.second.record.known; }) > 0;
  view.addAll(session.selection);
  // The rows serve the drawing too, unless the repair changed the entries.
  rowsValid = !dropped && view.entries.size() == shown;
  std::erase_if(session.layerMask,
                [&](const std::string& layer) { return !session.connectome.hasLayer(layer); });
  if (view.entries.empty()) {
    rotation.focus = ORIGIN;
  } else if (view.entries.count(rotation.focus) == 0) {
    rotation.focus = view.entries.begin()->first;
  }
}

void ReplDisplayController::markRecords(View& view, const NodeCache& nodeCache) {
  auto mark = [](ViewEntry& entry, const DoodleRecord& record) {
    entry.record = {true, record.abstract, record.layer};
  };
  for (ViewRow& row : rows.rows) row.entry->record = {};
  // When the view holds a good part of the doodles, one pass over the node cache in its own order
  // beats a lookup per entry in memory that the lookups would touch at random.
  if (nodeCache.size() <= SCAN_FACTOR * rows.rows.size()) {
    for (const auto& [id, record] : nodeCache) {
      const std::uint32_t row = rows.find(id);
      if (row != ViewRows::NOT_IN_VIEW) mark(*rows.rows[row].entry, record);
    }
    return;
  }
  for (auto& [id, entry] : view.entries) {
    auto found = nodeCache.find(id);
    if (found != nodeCache.end()) mark(entry, found->second);
  }
}

void ReplDisplayController::colorLayers(View& view, const ReplSession& session) {
  view.layerColors.clear();
  const int count = static_cast<int>(session.layerMask.size());
  if (count == 0) return;
  const int step = HUE_WHEEL_LENGTH / count;
  Color::ForegroundColor next{255, 0, 0};
  int position = 0;
  for (const auto& layer : session.layerMask) {
    view.layerColors[layer] = color ? next : COLOR_GREY;
    next = wheel(position);
    position += step;
  }
}

void ReplDisplayController::drawFooter(const View& view, ReplSession& session) {
  COLOR_GREY.appendTo(renderBuffer);
  renderBuffer += "layermask: ";
  COLOR_RESET.appendTo(renderBuffer);
  if (session.layerMask.empty()) session.layerMask.insert(BASE);
  if (session.layerMask.count(session.currentLayer) == 0) {
    session.currentLayer = *session.layerMask.begin();
  }
  for (const auto& [layer, layerColor] : view.layerColors) {
    if (layer != session.currentLayer) {
      layerColor.appendTo(renderBuffer);
      printDoodleName(layer, session.nodeCache);
      COLOR_RESET.appendTo(renderBuffer);
      renderBuffer += " ";
      continue;
    }
    COLOR_RESET.appendTo(renderBuffer);
    renderBuffer += ">>";
    COLOR_RESET.appendTo(renderBuffer);
    if (color) layerColor.appendTo(renderBuffer);
    printDoodleName(layer, session.nodeCache);
    COLOR_RESET.appendTo(renderBuffer);
    renderBuffer += "<< ";
    COLOR_RESET.appendTo(renderBuffer);
  }
  // Asked of the layers themselves rather than of their counts: the mask may hold a "base" that
  // the connectome lacks, and the other layers are hidden all the same.
  const bool hidden =
      std::any_of(session.connectome.layers.begin(), session.connectome.layers.end(),
                  [&](const auto& layer) { return session.layerMask.count(layer.first) == 0; });
  if (hidden) {
    COLOR_GREY.appendTo(renderBuffer);
    renderBuffer += "...";
    COLOR_RESET.appendTo(renderBuffer);
  }
  renderBuffer += "\n";
}
