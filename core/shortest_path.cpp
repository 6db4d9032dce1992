/*
 * Breadth-first search: findShortestPath records each reached doodle's distance and the doodle it
 * came from, and when target leaves the queue buildPathFromParents walks those parents back to
 * start.
 */
#include "core/shortest_path.h"

#include <cstdint>
#include <deque>

ResultCode findShortestPath(const Wumbix::Mpg& graph, const NodeCache&,
                            const std::unordered_set<std::string>& layers, std::string start,
                            std::string target, std::vector<std::string>& path,
                            std::vector<std::string>&) {
  std::unordered_map<std::string, std::int32_t> distance{{start, 0}};
  std::unordered_map<std::string, std::string> parents;
  // Every link weighs one, so a first-in first-out queue hands out the smallest distance first,
  // and a doodle's first discovery is its shortest: one with a distance is queued or visited.
  std::deque<std::string> queue{start};
  while (!queue.empty()) {
    const std::string current = std::move(queue.front());
    queue.pop_front();
    if (current == target) {
      buildPathFromParents(start, target, parents, path);
      return OK;
    }
    const std::int32_t next = distance.at(current) + 1;
    // A layer missing from the graph, or with no links out of current, adds nothing.
    for (const auto& layer : layers) {
      auto map = graph.layers.find(layer);
      if (map == graph.layers.end()) continue;
      auto members = map->second.find(current);
      if (members == map->second.end()) continue;
      for (const auto& neighbour : members->second) {
        // A doodle that already has a distance, even one met again through another layer, keeps
        // its first parent and is not queued a second time.
        if (!distance.emplace(neighbour, next).second) continue;
        parents.emplace(neighbour, current);
        queue.push_back(neighbour);
      }
    }
  }
  return NO_PATH;
}

void buildPathFromParents(const std::string& start, const std::string& target,
                          const std::unordered_map<std::string, std::string>& parents,
                          std::vector<std::string>& path) {
  std::vector<std::string> steps;
  // Example: start a, target c and parents {b: a, c: b} collect c, b, which are inserted reversed,
  // so path gains b, c. When start == target, nothing is added.
  for (std::string doodle = target; doodle != start; doodle = parents.at(doodle)) {
    steps.push_back(doodle);
  }
  path.insert(path.begin(), steps.rbegin(), steps.rend());
}
