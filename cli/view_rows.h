// The view's entries copied into one flat array for a render, with an index by id: the repair,
// the layout and the drawing then walk contiguous memory instead of the ordered map's nodes.
#ifndef WUMBIX_CLI_VIEW_ROWS_H_
#define WUMBIX_CLI_VIEW_ROWS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/huge_page_allocator.h"
#include "cli/view.h"

// One entry of the view as the layout works on it. Layers are numbers the layout hands out.
struct ViewRow {
  static constexpr std::uint32_t NO_LAYER = UINT32_MAX;
  // A layer the entry had before this walk, left as it is.
  static constexpr std::uint32_t KEPT_LAYER = UINT32_MAX - 1;
  ViewEntry* entry = nullptr;
  std::size_t idStart = 0;  // the id's bytes in ViewRows' text
  std::uint32_t idSize = 0;
  std::uint32_t layer = NO_LAYER;
  std::uint32_t trunk = NO_LAYER;
  std::int16_t depth = 0;
  bool visited = false;
  bool above = true;
  bool selected = false;
};

class ViewRows {
 public:
  static constexpr std::uint32_t NOT_IN_VIEW = UINT32_MAX;

  ViewRows() = default;
  explicit ViewRows(View& view) { reset(view); }

  // Rows in the view's order, in the state the layout starts a render from. The rows point into
  // the view: valid while no entry is added or removed. The storage is reused.
  void reset(View& view);

  std::vector<ViewRow, HugePageAllocator<ViewRow>> rows;

  std::string_view id(std::uint32_t row) const {
    return {text.data() + rows[row].idStart, rows[row].idSize};
  }
  // The row of id, or NOT_IN_VIEW.
  std::uint32_t find(std::string_view id) const;

 private:
  // A probe reads the slot's hash bits before it compares the id, and the ids sit side by side in
  // text, so a lookup mostly stays in cache.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t row = NOT_IN_VIEW;
  };
  std::vector<char, HugePageAllocator<char>> text;
  std::vector<Slot, HugePageAllocator<Slot>> slots;
  std::size_t mask = 0;
};

#endif  // WUMBIX_CLI_VIEW_ROWS_H_
