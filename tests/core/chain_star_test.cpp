/*
 * Tests chainDoodles and starDoodles and their layer-named variants, which link names in sequence
 * or from a centre inside a layer. Names missing from the cache get new records. Every test starts
 * from initialGraph with an empty layer "L" added and from initialCache.
 */
#include "core/chain_star.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/graph_fixtures.h"

namespace {

class ChainStarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph = initialGraph();
    graph.addLayer("L");
    cache = initialCache();
  }

  Wumbix::Mpg graph;
  NodeCache cache;
};

TEST_F(ChainStarTest, ChainLinksEachNameToTheNextAndMakesUnknownOnesAbstract) {
  EXPECT_EQ(chainDoodles(graph, cache, {"a", "b", "c"}, "L"), OK);
  EXPECT_EQ(linksOf(graph, "L"), both({{"a", "b"}, {"b", "c"}}));
  // "b" was not in the cache, so it gets a new record whose path lies under .wumbix.
  EXPECT_EQ(view(cache.at("b")), RecordView(true, false, false, ".wumbix/b", "b"));
  // The new doodles are linked to nothing else.
  EXPECT_EQ(linksOf(graph, "base"), both({{"origin", "base"}, {"origin", "meta"}}));
}

TEST_F(ChainStarTest, AnEmptyNameIsSkippedAndBreaksTheLine) {
  // The empty name drops both of its links and does not bridge a to b.
  EXPECT_EQ(chainDoodles(graph, cache, {"a", "", "b", "c"}, "L"), OK);
  EXPECT_EQ(linksOf(graph, "L"), both({{"b", "c"}}));
  EXPECT_FALSE(cache.count(""));
}

TEST_F(ChainStarTest, StarLinksTheCentreToEachOther) {
  EXPECT_EQ(starDoodles(graph, cache, "c", {"x", "y", ""}, "L"), OK);
  EXPECT_EQ(linksOf(graph, "L"), both({{"c", "x"}, {"c", "y"}}));
  EXPECT_TRUE(cache.count("c"));
  EXPECT_FALSE(cache.count(""));
  // With no leaves the centre still gets a cache record, but no doodle is added to the graph.
  EXPECT_EQ(starDoodles(graph, cache, "d", {}, "L"), OK);
  EXPECT_TRUE(cache.count("d"));
  EXPECT_FALSE(graph.hasDoodle("d"));
}

TEST_F(ChainStarTest, RefusalsChangeNothing) {
  // Each call runs while the list is built, before any check. The checks after the loop then show
  // that none of the refused calls left a record or a link behind.
  const auto cases = {
      std::pair{chainDoodles(graph, cache, {"a", "b"}, "missing"), BAD_LAYER},
      std::pair{starDoodles(graph, cache, "a", {"b"}, "missing"), BAD_LAYER},
      std::pair{chainDoodles(graph, cache, {"a", "../b"}, "L"), INVALID_ARGUMENT},
      std::pair{starDoodles(graph, cache, "a", {"b/c"}, "L"), INVALID_ARGUMENT},
      std::pair{starDoodles(graph, cache, "..", {"b"}, "L"), INVALID_ARGUMENT},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  EXPECT_EQ(view(cache), view(initialCache()));
  EXPECT_TRUE(graph.layerDoodles("L").empty());
}

TEST_F(ChainStarTest, LayerNamedVariantsLinkIntoTheLayerOfOneEnd) {
  graph.addLayer("c");
  EXPECT_EQ(starIntoCenterLayer(graph, cache, "c", {"x", "y"}), OK);
  EXPECT_EQ(linksOf(graph, "c"), both({{"c", "x"}, {"c", "y"}}));
  // A single name makes no link; links into missing layers are not made.
  EXPECT_EQ(chainIntoPreviousLayers(graph, cache, {"p"}), OK);
  // No layer named q exists, so the q–r link is skipped, yet all names still get records.
  EXPECT_EQ(chainIntoOwnLayers(graph, cache, {"q", "r"}), OK);
  EXPECT_TRUE(cache.count("p") && cache.count("q") && cache.count("r"));
  EXPECT_FALSE(graph.hasDoodle("q"));
}

}  // namespace
