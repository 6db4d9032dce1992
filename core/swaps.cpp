/*
 * Each exchange passes through TEMP_NAME in three steps: a goes aside, b takes a's place, and the
 * aside one takes b's. swapFiles renames tree entries through renameInTurn, which undoes what it
 * did on a refusal. swapLinks copies links through a temporary doodle, and swapNames uses
 * renameDoodle and undoes failures by hand.
 */
#include "core/swaps.h"

#include <utility>
#include <vector>

#include "core/graph_edit.h"
#include "core/link_helpers.h"
#include "core/names.h"
#include "core/tree_path.h"

namespace fs = std::filesystem;

namespace {

using Move = std::pair<fs::path, fs::path>;

// Runs the renames in order; at the first refusal the ones done are undone, last first.
ResultCode renameInTurn(const fs::path& root, const std::vector<Move>& moves) {
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (renameTreeEntry(root, moves[i].first, moves[i].second) == OK) continue;
    while (i-- > 0) renameTreeEntry(root, moves[i].second, moves[i].first);
    return FAILED;
  }
  return OK;
}

void removeEverywhere(Wumbix::Mpg& graph, const std::string& id) {
  for (const auto& layer : graph.layersOf(id)) graph.removeFromLayer(id, layer);
}

}  // namespace

ResultCode swapFiles(const NodeCache& nodeCache, const std::string& a, const std::string& b,
                     const fs::path& root) {
  auto ia = nodeCache.find(a);
  auto ib = nodeCache.find(b);
  if (ia == nodeCache.end() || ib == nodeCache.end()) return DOODLE_NOT_FOUND;
  const DoodleRecord& ra = ia->second;
  const DoodleRecord& rb = ib->second;
  if (ra.abstract || rb.abstract || !isPathInsideTree(ra.path) || !isPathInsideTree(rb.path)) {
    return FAILED;
  }
  const fs::path da = ra.path.parent_path();
  const fs::path db = rb.path.parent_path();
  // Files are named after their ids: a's file at da/a ends as da/b, and b's at db/b ends as db/a.
  return renameInTurn(root, {{da / a, da / TEMP_NAME}, {db / b, db / a}, {da / TEMP_NAME, da / b}});
}

ResultCode swapLinks(Wumbix::Mpg& graph, const std::string& a, const std::string& b) {
  if (graph.hasDoodle(TEMP_NAME)) return FAILED;
  copyAllLinks(graph, a, TEMP_NAME);
  removeEverywhere(graph, a);
  copyAllLinks(graph, b, a);
  removeEverywhere(graph, b);
  copyAllLinks(graph, TEMP_NAME, b);
  removeEverywhere(graph, TEMP_NAME);
  return OK;
}

ResultCode swapNames(Wumbix::Mpg& graph, NodeCache& nodeCache, const std::string& a,
                     const std::string& b, const std::string& root) {
  const fs::path w = root;
  if (renameDoodle(graph, nodeCache, a, TEMP_NAME, w) != OK) return FAILED;
  if (renameDoodle(graph, nodeCache, b, a, w) != OK) {
    renameDoodle(graph, nodeCache, TEMP_NAME, a, w);
    return FAILED;
  }
  if (renameDoodle(graph, nodeCache, TEMP_NAME, b, w) != OK) {
    // The doodle now called a is b's original, so it goes back to b, then TEMP_NAME goes back to
    // a, undoing both renames done.
    renameDoodle(graph, nodeCache, a, b, w);
    renameDoodle(graph, nodeCache, TEMP_NAME, a, w);
    return FAILED;
  }
  return OK;
}
