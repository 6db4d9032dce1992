// The links among the rows of a render, over the active layers.
#ifndef WUMBIX_CLI_ROW_LINKS_H_
#define WUMBIX_CLI_ROW_LINKS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/huge_page_allocator.h"
#include "cli/view_rows.h"
#include "core/mpg.h"

// The mask's layers that exist, in the mask's order; a row's layer is its place in this list.
using ActiveLayers = std::vector<std::pair<const std::string*, const LayerMap*>>;

// The neighbours in view of each row, in the order the layers and their member sets give them.
// Kept from render to render, so that its storage is reused.
class RowLinks {
 public:
  // Reads the links of rows over layers; both must outlive the next reset.
  void reset(const ViewRows& rows, const ActiveLayers& layers);

  // Calls visit(row, layer) for every neighbour in view of row.
  template <typename Visit>
  void forEach(std::uint32_t row, Visit&& visit) const {
    if (gathered) {
      for (std::uint32_t at = starts[row]; at < starts[row + 1]; ++at) {
        visit(links[at].row, links[at].layer);
      }
      return;
    }
    const std::string key(rows->id(row));
    for (std::uint32_t layer = 0; layer < layers->size(); ++layer) {
      const LayerMap& members = *(*layers)[layer].second;
      auto found = members.find(key);
      if (found == members.end()) continue;
      for (const auto& neighbour : found->second) {
        const std::uint32_t at = rows->find(neighbour);
        if (at != ViewRows::NOT_IN_VIEW) visit(at, layer);
      }
    }
  }

 private:
  struct Link {
    std::uint32_t row;
    std::uint32_t layer;
  };
  struct Found {
    std::uint32_t from;
    Link link;
  };
  // Up to this many doodles in the layers per row in view, the links are gathered up front.
  static constexpr std::size_t GATHER_FACTOR = 4;

  void gather();

  const ViewRows* rows = nullptr;
  const ActiveLayers* layers = nullptr;
  bool gathered = false;
  template <typename T>
  using Buffer = std::vector<T, HugePageAllocator<T>>;
  Buffer<Found> found;
  Buffer<std::uint32_t> starts;  // a row's links begin at its start, end at the next one's
  Buffer<std::uint32_t> next;
  Buffer<Link> links;
};

#endif  // WUMBIX_CLI_ROW_LINKS_H_
