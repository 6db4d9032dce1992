#include "cli/view.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/names.h"
#include "core/types.h"

namespace {

// The first eight bytes of id as one number that sorts as they do, zeros after a shorter id: ids
// whose numbers differ sort as the numbers do.
std::uint64_t leadingBytes(const std::string& id) {
  std::uint64_t leading = 0;
  for (std::size_t at = 0; at < 8; ++at) {
    const auto byte = at < id.size() ? static_cast<unsigned char>(id[at]) : 0u;
    leading = (leading << 8) | byte;
  }
  return leading;
}

}  // namespace

void View::add(const std::string& id) {
  if (id == ORIGIN) {
    showOrigin = true;
  } else if (id == BASE) {
    showBase = true;
  } else if (id == META) {
    showMeta = true;
  }
  entries.try_emplace(id);
}

void View::addAll(const std::unordered_set<std::string>& ids) {
  std::vector<const std::string*> pointers;
  pointers.reserve(ids.size());
  for (const auto& id : ids) pointers.push_back(&id);
  addAllByPointer(std::move(pointers));
}

void View::addAllByPointer(std::vector<const std::string*> ids) {
  // Inserted in id order, each next to the one before, so that a whole tree coming into view
  // costs a sort instead of a search of the ordered map per id. The sort compares the ids' first
  // bytes held beside their pointers, and reads the ids themselves only on a tie.
  std::vector<std::pair<std::uint64_t, const std::string*>> sorted;
  sorted.reserve(ids.size());
  for (const std::string* id : ids) sorted.emplace_back(leadingBytes(*id), id);
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : *a.second < *b.second;
  });
  auto at = entries.begin();
  for (const auto& [leading, id] : sorted) {
    while (at != entries.end() && at->first < *id) ++at;
    if (at != entries.end() && at->first == *id) continue;
    if (isSpecialDoodle(*id)) {
      add(*id);
      at = entries.find(*id);
    } else {
      at = entries.emplace_hint(at, *id, ViewEntry{});
    }
  }
}

void View::remove(const std::string& id) {
  if (id == ORIGIN) {
    showOrigin = false;
  } else if (id == META) {
    showMeta = false;
  } else if (id == BASE) {
    showBase = false;
  } else {
    entries.erase(id);
  }
}

void View::removeAll(const std::unordered_set<std::string>& ids) {
  for (const auto& id : ids) remove(id);
}

std::unordered_set<std::string> View::shownSet() const {
  std::unordered_set<std::string> ids;
  for (const auto& [id, entry] : entries) ids.insert(id);
  if (showOrigin) ids.insert(ORIGIN);
  if (showBase) ids.insert(BASE);
  if (showMeta) ids.insert(META);
  return ids;
}

bool View::contains(const std::string& id) const {
  if (id == ORIGIN && showOrigin) return true;
  if (id == BASE && showBase) return true;
  if (id == META && showMeta) return true;
  return entries.count(id) > 0;
}

void View::clear() {
  showOrigin = showMeta = showBase = false;
  entries.clear();
}
