#include "cli/view.h"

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
  for (const auto& id : ids) add(id);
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
