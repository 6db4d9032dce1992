// The doodles in view, with their layout data from the last tree render.
#ifndef WUMBIX_CLI_VIEW_H_
#define WUMBIX_CLI_VIEW_H_

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cli/color.h"

struct ViewEntry {
  bool visited = false;     // placed by the layout already
  bool above = false;       // sorts before the focus
  std::string trunkLayer;   // layer of the trunk passing this row; empty when none
  std::int16_t depth = -1;  // distance from the focus; 5 for entries the layout did not reach
  std::string layer;        // layer of the link that first reached the entry
  // What the render's repair found in the doodle's record, so that drawing reads no record of its
  // own; valid during that render only. Not known for an entry put in view after the repair.
  struct RecordMarks {
    bool known = false;
    bool abstract = false;
    bool layer = false;
  } record;
};

class View {
 public:
  bool showOrigin = false;
  bool showMeta = false;
  bool showBase = false;
  std::map<std::string, ViewEntry> entries;  // drawn in this (byte-wise id) order
  std::unordered_map<std::string, Color::ForegroundColor> layerColors;  // rebuilt by every render

  // Puts id in view; an entry already there is left unchanged.
  void add(const std::string& id);
  void addAll(const std::unordered_set<std::string>& ids);
  // The same for ids given by pointer, in any order; the pointers are not kept.
  void addAllByPointer(std::vector<const std::string*> ids);
  // Takes id out of view; "origin", "base" and "meta" only lose their flag.
  void remove(const std::string& id);
  void removeAll(const std::unordered_set<std::string>& ids);
  // The ids of the entries plus the special doodles whose flag is set.
  std::unordered_set<std::string> shownSet() const;
  bool contains(const std::string& id) const;
  // Clears the flags and the entries; the layer colours stay.
  void clear();
};

#endif  // WUMBIX_CLI_VIEW_H_
