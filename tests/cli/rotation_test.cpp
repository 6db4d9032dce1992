/*
 * Checks how a Rotation moves its focus across a View's entries: stepVertical walks the rows in
 * the order the entries are kept and wraps at either end, while stepHorizontal moves among the
 * depth-1 entries. Each case builds a small View through viewOf, sets focus and direction on a
 * fresh Rotation, takes one step and compares where the focus lands; the direction flag must come
 * back unchanged.
 */
#include "cli/rotation.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "cli/view.h"

namespace {

// Adds the entries in the given order and stores each depth narrowed to int16_t; only the
// horizontal cases read depth, and the vertical ones pass 0.
View viewOf(std::initializer_list<std::pair<std::string, int>> entries) {
  View view;
  for (const auto& [id, depth] : entries) {
    view.add(id);
    view.entries[id].depth = static_cast<std::int16_t>(depth);
  }
  return view;
}

struct StepCase {
  std::string from;
  bool forward;
  std::string to;
};

void expectSteps(const View& view, const std::vector<StepCase>& cases, bool horizontal) {
  for (const auto& c : cases) {
    SCOPED_TRACE((c.forward ? "forward from '" : "backward from '") + c.from + "'");
    Rotation rotation;
    rotation.focus = c.from;
    rotation.forward = c.forward;
    horizontal ? rotation.stepHorizontal(view) : rotation.stepVertical(view);
    EXPECT_EQ(rotation.focus, c.to);
    EXPECT_EQ(rotation.forward, c.forward);
  }
}

TEST(RotationTest, VerticalStepsMoveAlongTheRowsAndWrap) {
  // Rows here run a, b, c; an unknown or empty focus stepping backward lands on the last row, c.
  expectSteps(viewOf({{"a", 0}, {"b", 0}, {"c", 0}}),
              {{"a", true, "b"},
               {"c", true, "a"},
               {"b", false, "a"},
               {"a", false, "c"},
               {"gone", false, "c"},
               {"", false, "c"}},
              false);
}

TEST(RotationTest, VerticalStepOnASingleEntryFocusesIt) {
  expectSteps(viewOf({{"only", 0}}),
              {{"only", true, "only"}, {"only", false, "only"}, {"x", false, "only"}}, false);
}

TEST(RotationTest, StepsInAnEmptyViewChangeNothing) {
  expectSteps(View{}, {{"a", true, "a"}, {"a", false, "a"}}, false);
  expectSteps(View{}, {{"a", true, "a"}, {"a", false, "a"}}, true);
}

TEST(RotationTest, ForwardStepFromOutsideTheViewLandsOnAnEntry) {
  const View view = viewOf({{"a", 1}, {"c", 0}, {"e", 1}});
  for (bool horizontal : {false, true}) {
    for (const std::string from : {"", "b", "z"}) {
      SCOPED_TRACE(from);
      Rotation rotation;
      rotation.focus = from;
      horizontal ? rotation.stepHorizontal(view) : rotation.stepVertical(view);
      EXPECT_EQ(view.entries.count(rotation.focus), 1u);
    }
  }
}

// Forward from c visits d, then f, then wraps to a, skipping b (depth 2) and e (depth 5); every
// backward case here lands on a.
TEST(RotationTest, HorizontalStepsMoveAmongTheDepthOneEntries) {
  // Focus c at depth 0; a, d and f are its neighbours.
  expectSteps(viewOf({{"a", 1}, {"b", 2}, {"c", 0}, {"d", 1}, {"e", 5}, {"f", 1}}),
              {{"c", true, "d"},
               {"d", true, "f"},
               {"f", true, "a"},
               {"e", true, "f"},
               {"c", false, "a"},
               {"f", false, "a"},
               {"a", false, "a"}},
              true);
}

TEST(RotationTest, HorizontalStepWithoutOtherNeighboursStays) {
  expectSteps(viewOf({{"a", 2}, {"c", 0}, {"e", 5}}), {{"c", true, "c"}, {"c", false, "c"}}, true);
  // The focus's own entry is reached before any other depth-1 entry.
  expectSteps(viewOf({{"a", 2}, {"c", 1}}), {{"c", true, "c"}}, true);
  // With x outside the view and a the only depth-1 entry, neither direction moves the focus.
  expectSteps(viewOf({{"a", 1}}), {{"x", false, "x"}, {"x", true, "x"}}, true);
}

}  // namespace
