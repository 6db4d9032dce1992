/*
 * Moves the focus through view.entries in their key order, one row at a time in stepVertical and
 * among depth-1 rows in stepHorizontal, wrapping at either end; forward, an id that is no entry
 * steps on from where it would sort.
 */
#include "cli/rotation.h"

#include <iterator>

void Rotation::stepVertical(const View& view) {
  const auto& entries = view.entries;
  if (entries.empty()) return;
  auto at = entries.find(focus);
  if (forward) {
    // A focus that is no entry steps to the first row after where it would stand.
    auto next = at == entries.end() ? entries.upper_bound(focus) : std::next(at);
    focus = next == entries.end() ? entries.begin()->first : next->first;
  } else {
    // Backward, a focus that is no entry wraps to the last row, just as the first row does.
    focus = (at == entries.end() || at == entries.begin()) ? entries.rbegin()->first
                                                           : std::prev(at)->first;
  }
}

void Rotation::stepHorizontal(const View& view) {
  const auto& entries = view.entries;
  // With one entry there is nowhere to step, so the focus is left as it is.
  if (entries.size() < 2) return;
  if (!forward) {
    for (const auto& [id, entry] : entries) {
      if (entry.depth == 1) {
        focus = id;
        return;
      }
    }
    return;
  }
  auto at = entries.find(focus);
  // Example: ids a, b, c, d at depths 0, 1, 2, 1 with focus b step to d; from d the scan wraps
  // past a and lands on b.
  auto start = at == entries.end() ? entries.upper_bound(focus) : std::next(at);
  auto it = start;
  for (std::size_t steps = 0; steps < entries.size(); ++steps) {
    if (it == entries.end()) it = entries.begin();
    // Coming back round to the focus means no other depth-1 row exists, and the focus stays.
    if (it == at) return;
    if (it->second.depth == 1) {
      focus = it->first;
      return;
    }
    ++it;
  }
}
