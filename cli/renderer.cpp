#include <algorithm>

#include "cli/color.h"
#include "cli/display_controller.h"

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
  renderBuffer << COLOR_GREY << session->workingDirectory.string() << "\n" << COLOR_RESET;
  repairView(view, *session);
  colorLayers(view, *session);
  if (!view.entries.empty()) drawTree(view, *session);
  drawFooter(view, *session);
  frame = renderBuffer.str();
  renderBuffer.str("");
  renderBuffer.clear();
}

void ReplDisplayController::printDoodleName(const std::string& id, const NodeCache& nodeCache) {
  auto record = nodeCache.find(id);
  printDoodleName(id, record == nodeCache.end() ? nullptr : &record->second);
}

void ReplDisplayController::printDoodleName(const std::string& id, const DoodleRecord* record) {
  if (record && record->abstract) {
    renderBuffer << "[" << id << "]";
  } else {
    renderBuffer << id;
  }
}

void ReplDisplayController::repairView(View& view, ReplSession& session) {
  std::erase_if(view.entries,
                [&](const auto& entry) { return session.nodeCache.count(entry.first) == 0; });
  view.addAll(session.selection);
  std::erase_if(session.layerMask,
                [&](const std::string& layer) { return !session.connectome.hasLayer(layer); });
  if (view.entries.empty()) {
    rotation.focus = ORIGIN;
  } else if (view.entries.count(rotation.focus) == 0) {
    rotation.focus = view.entries.begin()->first;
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
  renderBuffer << COLOR_GREY << "layermask: " << COLOR_RESET;
  if (session.layerMask.empty()) session.layerMask.insert(BASE);
  if (session.layerMask.count(session.currentLayer) == 0) {
    session.currentLayer = *session.layerMask.begin();
  }
  for (const auto& [layer, layerColor] : view.layerColors) {
    if (layer != session.currentLayer) {
      renderBuffer << layerColor;
      printDoodleName(layer, session.nodeCache);
      renderBuffer << COLOR_RESET << " ";
      continue;
    }
    renderBuffer << COLOR_RESET << ">>" << COLOR_RESET;
    if (color) renderBuffer << layerColor;
    printDoodleName(layer, session.nodeCache);
    renderBuffer << COLOR_RESET << "<< " << COLOR_RESET;
  }
  // Asked of the layers themselves rather than of their counts: the mask may hold a "base" that
  // the connectome lacks, and the other layers are hidden all the same.
  const bool hidden =
      std::any_of(session.connectome.layers.begin(), session.connectome.layers.end(),
                  [&](const auto& layer) { return session.layerMask.count(layer.first) == 0; });
  if (hidden) renderBuffer << COLOR_GREY << "..." << COLOR_RESET;
  renderBuffer << "\n";
}
