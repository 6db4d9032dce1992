/*
 * Exercises projectSelection and flattenSelection on a fixture graph and node cache. Projecting
 * copies the links whose two ends are both in the selection into a target layer, taking them only
 * from the listed layers, and gives the target a record and a place in "meta". Flattening moves
 * those links instead of copying them. Both refuse target names that leave the state directory.
 */
#include "core/projection.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "tests/support/graph_fixtures.h"

namespace {

using Ids = std::unordered_set<std::string>;

// a, b, c, d linked in the user layer "L": a-b, b-c, c-d; and a-b in "base" beside "origin".
class ProjectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph = initialGraph();
    cache = initialCache();
    graph.addLayer("L");
    cache["L"] = abstractRecord("L", true);
    for (const std::string id : {"a", "b", "c", "d"}) cache[id] = abstractRecord(id);
    graph.link("a", "b", "L");
    graph.link("b", "c", "L");
    graph.link("c", "d", "L");
    graph.link("origin", "a", "base");
    graph.link("a", "b", "base");
  }

  Wumbix::Mpg graph;
  NodeCache cache;
};

TEST_F(ProjectionTest, ProjectCopiesLinksAmongTheSetIntoANewLayer) {
  const Links before = linksOf(graph, "L");
  // From L come a-b and b-c but not c-d, since d is outside the set; from base, origin-a is
  // skipped and a-b adds nothing new.
  EXPECT_EQ(projectSelection(graph, cache, {"a", "b", "c"}, {"L", "base"}, "P"), OK);
  EXPECT_EQ(linksOf(graph, "P"), both({{"a", "b"}, {"b", "c"}}));
  EXPECT_EQ(linksOf(graph, "L"), before);
  EXPECT_EQ(view(cache.at("P")), RecordView(true, true, false, ".wumbix/P", "P"));
  // A new top-level layer shows in "meta".
  EXPECT_TRUE(graph.isInLayer("P", "meta"));
}

TEST_F(ProjectionTest, ProjectLooksOnlyAtTheGivenLayersAndKeepsTargetLinks) {
  graph.addLayer("P");
  graph.link("x", "y", "P");
  EXPECT_EQ(projectSelection(graph, cache, {"a", "b", "c"}, {"base", "P"}, "P"), OK);
  // b-c lies only in L, which isn't listed, so P gains just a-b from base and keeps its own x-y.
  EXPECT_EQ(linksOf(graph, "P"), both({{"x", "y"}, {"a", "b"}}));
}

TEST_F(ProjectionTest, FlattenMovesLinksAmongTheSetIntoTheTarget) {
  EXPECT_EQ(flattenSelection(graph, cache, {"a", "b", "c"}, {"L"}, "P"), OK);
  EXPECT_EQ(linksOf(graph, "P"), both({{"a", "b"}, {"b", "c"}}));
  EXPECT_EQ(linksOf(graph, "L"), both({{"c", "d"}}));
  // base wasn't listed, so it keeps every link, including the ones initialGraph starts with.
  EXPECT_EQ(linksOf(graph, "base"),
            both({{"origin", "base"}, {"origin", "meta"}, {"origin", "a"}, {"a", "b"}}));
}

TEST_F(ProjectionTest, FlattenHangsADoodleLeftWithoutLinksUnderOriginAndKeepsItsNewLink) {
  cache["e"] = abstractRecord("e");
  graph.addLayer("M");
  graph.link("d", "e", "M");
  // e's only link, d-e in M, moves to P, which leaves e with no link in the other layers.
  EXPECT_EQ(flattenSelection(graph, cache, {"d", "e"}, {"M"}, "P"), OK);
  EXPECT_EQ(linksOf(graph, "P"), both({{"d", "e"}}));
  EXPECT_TRUE(graph.neighbours("e", "base").count("origin"));
  // d still had c in "L", so it was never orphaned.
  EXPECT_FALSE(graph.neighbours("d", "base").count("origin"));
}

TEST_F(ProjectionTest, TargetsThatLeaveTheStateDirectoryAreRefused) {
  const std::string before = dump(graph);
  const auto records = view(cache);
  // Empty, parent, parent-relative and nested names are each refused by both operations; the
  // snapshots after the loop show that no call changed anything.
  for (const std::string target : {"", "..", "../node-cache", "a/b"}) {
    EXPECT_EQ(projectSelection(graph, cache, {"a", "b"}, {"L"}, target), INVALID_ARGUMENT)
        << target;
    EXPECT_EQ(flattenSelection(graph, cache, {"a", "b"}, {"L"}, target), INVALID_ARGUMENT)
        << target;
  }
  EXPECT_EQ(dump(graph), before);
  EXPECT_EQ(view(cache), records);
}

}  // namespace
