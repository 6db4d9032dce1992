#include "core/navigation.h"

ResultCode growSelection(const Wumbix::Mpg& graph, std::unordered_set<std::string>& doodles,
                         const std::unordered_set<std::string>& layers) {
  const std::unordered_set<std::string> start = doodles;
  for (const auto& id : start) {
    for (const auto& layer : layers) doodles.merge(graph.neighbours(id, layer));
  }
  return OK;
}
