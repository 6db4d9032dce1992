#include "cli/row_links.h"

void RowLinks::reset(const ViewRows& viewRows, const ActiveLayers& activeLayers) {
  rows = &viewRows;
  layers = &activeLayers;
  std::size_t members = 0;
  for (const auto& layer : activeLayers) members += layer.second->size();
  // When the view holds a good part of the layers, one pass over them in their own order beats a
  // hash lookup per row in memory that the lookups would touch at random.
  gathered = members <= GATHER_FACTOR * viewRows.rows.size();
  if (gathered) gather();
}

void RowLinks::gather() {
  found.clear();
  // Room for a tree's links, each seen from both ends; more grows as usual.
  found.reserve(2 * rows->rows.size());
  for (std::uint32_t layer = 0; layer < layers->size(); ++layer) {
    for (const auto& [id, members] : *(*layers)[layer].second) {
      const std::uint32_t from = rows->find(id);
      if (from == ViewRows::NOT_IN_VIEW) continue;
      for (const auto& neighbour : members) {
        const std::uint32_t to = rows->find(neighbour);
        if (to != ViewRows::NOT_IN_VIEW) found.push_back({from, {to, layer}});
      }
    }
  }
  // A stable counting sort by row: each row keeps the order of the layers and of its member sets.
  starts.assign(rows->rows.size() + 1, 0);
  for (const Found& each : found) ++starts[each.from + 1];
  for (std::size_t row = 1; row < starts.size(); ++row) starts[row] += starts[row - 1];
  next.assign(starts.begin(), starts.end() - 1);
  links.resize(found.size());
  for (const Found& each : found) links[next[each.from]++] = each.link;
}
