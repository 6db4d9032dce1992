/*
 * Lays each entry's id bytes end to end in text and hashes each id into slots with linear probing;
 * find follows the same probe path. The rows and the index both come from the latest reset, so
 * find answers only for the view as it was then.
 */
#include "cli/view_rows.h"

#include <functional>

namespace {

std::uint64_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

}  // namespace

void ViewRows::reset(View& view) {
  rows.clear();
  rows.reserve(view.entries.size());
  text.clear();
  // A guess at the ids' length: the text grows beyond it when they are longer.
  text.reserve(view.entries.size() * 16);
  // The table stays at most half full, which keeps probes short. For example, 20 entries take
  // capacity from 16 to 32 to 64, so mask is 63.
  std::size_t capacity = 16;
  while (capacity < view.entries.size() * 2) capacity *= 2;
  mask = capacity - 1;
  slots.assign(capacity, Slot{});
  for (auto& [id, entry] : view.entries) {
    const auto row = static_cast<std::uint32_t>(rows.size());
    ViewRow& added = rows.emplace_back();
    added.entry = &entry;
    added.idStart = text.size();
    added.idSize = static_cast<std::uint32_t>(id.size());
    text.insert(text.end(), id.begin(), id.end());
    const std::uint64_t hash = hashOf(id);
    std::size_t at = hash & mask;
    while (slots[at].row != NOT_IN_VIEW) at = (at + 1) & mask;
    // Only the hash's upper 32 bits are kept, and the low bits already chose the start slot.
    slots[at] = Slot{static_cast<std::uint32_t>(hash >> 32), row};
  }
}

std::uint32_t ViewRows::find(std::string_view id) const {
  const std::uint64_t hash = hashOf(id);
  const auto bits = static_cast<std::uint32_t>(hash >> 32);
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const Slot& slot = slots[at];
    // An empty slot ends the probe. Half the slots always stay empty, so the loop stops.
    if (slot.row == NOT_IN_VIEW) return NOT_IN_VIEW;
    if (slot.hash == bits && this->id(slot.row) == id) return slot.row;
  }
}
