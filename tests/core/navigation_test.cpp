#include "core/navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/graph_fixtures.h"

namespace {

using Ids = std::unordered_set<std::string>;

// A chain a-b-c in "base", and a-d in "ideas".
Wumbix::Mpg chainGraph() {
  Wumbix::Mpg graph = graphWith({BASE, "ideas"});
  graph.link("a", "b", BASE);
  graph.link("b", "c", BASE);
  graph.link("a", "d", "ideas");
  return graph;
}

TEST(NavigationTest, GrowSelectionAddsNeighboursInTheGivenLayersOnly) {
  struct Case {
    Ids doodles;
    Ids layers;
    Ids after;
  };
  const std::vector<Case> cases = {
      // One call reaches one link away: b, added by the call, is not grown from.
      {{"a"}, {BASE}, {"a", "b"}},
      {{"a"}, {BASE, "ideas"}, {"a", "b", "d"}},
      {{"a", "c"}, {BASE}, {"a", "b", "c"}},
      {{"a"}, {}, {"a"}},
      {{"a"}, {"nosuch"}, {"a"}},
      {{"nosuch"}, {BASE}, {"nosuch"}},
      {{}, {BASE}, {}},
  };
  const Wumbix::Mpg graph = chainGraph();
  for (const Case& c : cases) {
    Ids doodles = c.doodles;
    const Ids layers = c.layers;
    EXPECT_EQ(growSelection(graph, doodles, c.layers), OK);
    EXPECT_EQ(doodles, c.after);
    EXPECT_EQ(layers, c.layers);
  }
}

TEST(NavigationTest, GrowingTwiceReachesTwoLinksAway) {
  const Wumbix::Mpg graph = chainGraph();
  Ids doodles = {"a"};
  growSelection(graph, doodles, {BASE});
  growSelection(graph, doodles, {BASE});
  EXPECT_EQ(doodles, (Ids{"a", "b", "c"}));
}

}  // namespace
