#include "cli/view.h"

#include <algorithm>
#include <utility>

#include "core/names.h"
#include "core/types.h"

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
  // costs a sort instead of a search of the ordered map per id.
  std::sort(ids.begin(), ids.end(), [](const auto* a, const auto* b) { return *a < *b; });
  auto at = entries.begin();
  for (const std::string* id : ids) {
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
