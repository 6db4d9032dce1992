/*
 * Tests findShortestPath over the union of a chosen set of layers, along with
 * buildPathFromParents, which turns a map from each doodle to its parent into steps. A found path
 * lists each step after the start and ends with the target. It goes in front of whatever the
 * output already holds, and when no path exists the output stays as it was. The second output list
 * is passed in every call here and left unchanged.
 */
#include "core/shortest_path.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/graph_fixtures.h"

namespace {

using Steps = std::vector<std::string>;

// "L1": a-b, b-c, a-x, x-y, y-d, c-d (a to d in three steps either way), a-e, e-f;
// "L2": c-g, f-d (with both layers, a to d in three steps through e and f too), b-d;
// "far": a-z.
Wumbix::Mpg routes() {
  Wumbix::Mpg graph = graphWith({"L1", "L2", "far"});
  for (auto [one, two] : {std::pair{"a", "b"},
                          {"b", "c"},
                          {"a", "x"},
                          {"x", "y"},
                          {"y", "d"},
                          {"c", "d"},
                          {"a", "e"},
                          {"e", "f"}}) {
    graph.link(one, two, "L1");
  }
  graph.link("c", "g", "L2");
  graph.link("f", "d", "L2");
  graph.link("b", "d", "L2");
  graph.link("a", "z", "far");
  return graph;
}

struct PathCase {
  const char* what;
  std::unordered_set<std::string> layers;
  std::string start;
  std::string target;
  ResultCode expected;
  Steps path;
};

TEST(ShortestPathTest, FindsAShortestRouteInsideTheGivenLayers) {
  // With both L1 and L2, b-d in L2 makes a-b-d the only two-step route to d, so it wins over the
  // three-step ones; z is reachable only through "far".
  const PathCase cases[] = {
      {"start is the target, even unknown", {}, "nowhere", "nowhere", OK, {}},
      {"one hop", {"L1"}, "a", "b", OK, {"b"}},
      {"only through a layer outside the set", {"L1", "L2"}, "a", "z", NO_PATH, {}},
      {"an empty layer set", {}, "a", "b", NO_PATH, {}},
      {"a layer that does not exist", {"nosuch"}, "a", "b", NO_PATH, {}},
      {"changing layers", {"L1", "L2"}, "a", "g", OK, {"b", "c", "g"}},
      {"the two-step route before the three-step ones", {"L1", "L2"}, "a", "d", OK, {"b", "d"}},
      {"an unknown start", {"L1"}, "nowhere", "a", NO_PATH, {}},
  };
  const Wumbix::Mpg graph = routes();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Steps path;
    // It is seeded so that the check after each call shows the list was left alone.
    Steps unused{"kept"};
    EXPECT_EQ(findShortestPath(graph, {}, c.layers, c.start, c.target, path, unused), c.expected);
    EXPECT_EQ(path, c.path);
    EXPECT_EQ(unused, Steps{"kept"});
  }
}

TEST(ShortestPathTest, ThreeStepRoutesAreThreeStepsLongWhicheverIsChosen) {
  Steps path;
  Steps unused;
  ASSERT_EQ(findShortestPath(routes(), {}, {"L1"}, "a", "d", path, unused), OK);
  // With L1 alone, a-b-c-d and a-x-y-d tie at three steps, so either first step is accepted.
  ASSERT_EQ(path.size(), 3u);
  EXPECT_EQ(path.back(), "d");
  EXPECT_TRUE(path.front() == "b" || path.front() == "x");
}

TEST(ShortestPathTest, NoPathLeavesThePathAsItWasAndAFoundOneGoesInFront) {
  const Wumbix::Mpg graph = routes();
  Steps unused;
  Steps path{"old"};
  // g is linked only in L2, so L1 alone offers no route to it.
  EXPECT_EQ(findShortestPath(graph, {}, {"L1"}, "a", "g", path, unused), NO_PATH);
  EXPECT_EQ(path, Steps{"old"});
  EXPECT_EQ(findShortestPath(graph, {}, {"L1"}, "a", "c", path, unused), OK);
  EXPECT_EQ(path, (Steps{"b", "c", "old"}));
}

TEST(ShortestPathTest, BuildPathFromParentsWalksBackFromTheTarget) {
  Steps path;
  // From t the walk goes to m and then to s, where it stops without adding the start; the "other"
  // entry is never reached. The second call, with start equal to target, adds nothing.
  buildPathFromParents("s", "t", {{"t", "m"}, {"m", "s"}, {"other", "s"}}, path);
  EXPECT_EQ(path, (Steps{"m", "t"}));
  buildPathFromParents("s", "s", {}, path);
  EXPECT_EQ(path, (Steps{"m", "t"}));
}

}  // namespace
