/*
 * Tests layer creation and dissolution on a graph and a node cache that must stay in step.
 * createLayer adds or flags a record and rebuilds "meta". dissolveLayer removes a layer, clears
 * its record's flag and hangs members left without any link under "origin" in "base".
 * layersOfDoodles collects the layers of the given doodles. Refused calls are checked against
 * snapshots of the graph's layers and the cache's records, which must come out unchanged.
 */
#include "core/layer_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/graph_fixtures.h"

namespace {

using Ids = std::unordered_set<std::string>;

// An initialised workspace after its first refresh: "base" and "meta" exist.
class LayerOpsTest : public ::testing::Test {
 protected:
  // Each test starts from the graph and cache of a freshly refreshed workspace.
  void SetUp() override {
    graph = initialGraph();
    cache = initialCache();
  }

  // Gives id an abstract record and hangs it under origin in base, so it has a link there.
  void addAbstract(const std::string& id) {
    cache[id] = abstractRecord(id);
    graph.link("origin", id, "base");
  }

  Wumbix::Mpg graph;
  NodeCache cache;
};

TEST_F(LayerOpsTest, CreateLayerForNewNameAddsAbstractLayerRecord) {
  EXPECT_EQ(createLayer(graph, cache, "ideas"), OK);
  EXPECT_TRUE(graph.hasLayer("ideas"));
  EXPECT_TRUE(graph.layerDoodles("ideas").empty());
  ASSERT_TRUE(cache.count("ideas"));
  // The new record is abstract, bears a layer, is no directory, and its path lies under the state
  // directory.
  EXPECT_EQ(view(cache.at("ideas")), RecordView(true, true, false, ".wumbix/ideas", "ideas"));
  // The only top-level layer is empty, so "meta" is too.
  EXPECT_TRUE(graph.hasLayer("meta"));
  EXPECT_TRUE(graph.layerDoodles("meta").empty());
}

TEST_F(LayerOpsTest, CreateLayerForFileDoodleOnlySetsTheFlag) {
  cache["notes.txt"] = DoodleRecord{false, false, false, "docs/notes.txt", "notes.txt"};
  // An existing file doodle keeps its path and stays non-abstract; only its layer flag turns on.
  EXPECT_EQ(createLayer(graph, cache, "notes.txt"), OK);
  EXPECT_EQ(view(cache.at("notes.txt")),
            RecordView(false, true, false, "docs/notes.txt", "notes.txt"));
}

TEST_F(LayerOpsTest, CreateLayerTwiceFailsAndKeepsTheLayer) {
  ASSERT_EQ(createLayer(graph, cache, "L"), OK);
  graph.link("p", "q", "L");
  // The snapshot is taken after L gained the p–q link, so the check shows that the second call
  // neither empties nor replaces L.
  const auto layers = graph.layers;
  const auto records = view(cache);
  EXPECT_EQ(createLayer(graph, cache, "L"), FAILED);
  EXPECT_EQ(graph.layers, layers);
  EXPECT_EQ(view(cache), records);
}

TEST_F(LayerOpsTest, CreateLayerRebuildsMetaAsAStarOfTopLevelLayers) {
  ASSERT_EQ(createLayer(graph, cache, "L1"), OK);
  ASSERT_EQ(createLayer(graph, cache, "L2"), OK);
  EXPECT_EQ(linksOf(graph, "meta"), both({{"meta", "L1"}, {"meta", "L2"}}));
}

TEST_F(LayerOpsTest, CreateLayerRefusesNamesThatLeaveTheStateDirectory) {
  const auto layers = graph.layers;
  const auto records = view(cache);
  for (const auto& name : {std::string(), std::string("."), std::string(".."), std::string("../x"),
                           std::string("a/b"), std::string("a\0b", 3)}) {
    EXPECT_EQ(createLayer(graph, cache, name), INVALID_ARGUMENT) << name;
  }
  EXPECT_EQ(graph.layers, layers);
  EXPECT_EQ(view(cache), records);
}

TEST_F(LayerOpsTest, DissolveLayerHangsOnlyMembersLeftWithoutLinks) {
  // L's record is a non-abstract doodle that bears a layer; its doodle is linked in both base and
  // meta.
  cache["L"] = DoodleRecord{false, true, true, "L", "L"};
  graph.link("origin", "L", "base");
  graph.link("meta", "L", "meta");
  graph.addLayer("L");
  graph.link("keeps", "lone", "L");
  graph.addLayer("other");
  graph.link("keeps", "x", "other");
  EXPECT_EQ(dissolveLayer(graph, cache, "L"), OK);
  EXPECT_FALSE(graph.hasLayer("L"));
  EXPECT_FALSE(cache.at("L").layer);
  // lone's only links were in L, so it is hung under origin; keeps still has a link in other and
  // gets nothing in base.
  EXPECT_EQ(graph.neighbours("lone", "base"), (Ids{"origin"}));
  EXPECT_FALSE(graph.isInLayer("keeps", "base"));
  EXPECT_EQ(linksOf(graph, "other"), both({{"keeps", "x"}}));
  // A file doodle bearing the layer keeps its links, also as a top-level layer's doodle.
  EXPECT_EQ(graph.neighbours("L", "base"), (Ids{"origin"}));
  EXPECT_EQ(graph.neighbours("L", "meta"), (Ids{"meta"}));
}

TEST_F(LayerOpsTest, DissolveTopLevelAbstractLayerTakesItsDoodleOutOfTheGraph) {
  ASSERT_EQ(createLayer(graph, cache, "L1"), OK);
  ASSERT_EQ(createLayer(graph, cache, "L2"), OK);
  graph.link("origin", "L1", "base");
  graph.link("p", "q", "L1");
  ASSERT_EQ(graph.layersOf("L1"), (Ids{"base", "meta"}));
  EXPECT_EQ(dissolveLayer(graph, cache, "L1"), OK);
  // The abstract doodle of a top-level layer leaves the graph, while its record stays with the
  // layer flag cleared.
  EXPECT_FALSE(graph.hasDoodle("L1"));
  EXPECT_EQ(view(cache.at("L1")), RecordView(true, false, false, ".wumbix/L1", "L1"));
  // p's only link was in L1, so it falls back to origin.
  EXPECT_EQ(graph.neighbours("p", "base"), (Ids{"origin"}));
}

TEST_F(LayerOpsTest, DissolveLayerHoldingItsOwnDoodleHangsItUnderOrigin) {
  addAbstract("L");
  cache["L"].layer = true;
  graph.addLayer("L");
  graph.link("L", "p", "L");
  EXPECT_EQ(dissolveLayer(graph, cache, "L"), OK);
  // L's doodle is not in meta here, so it stays in the graph, in base alone; the link it had
  // inside its own layer goes with that layer.
  EXPECT_EQ(graph.layersOf("L"), (Ids{"base"}));
  EXPECT_EQ(graph.neighbours("L", "base"), (Ids{"origin"}));
}

TEST_F(LayerOpsTest, DissolveNameWithRecordButNoLayerStillClearsTheFlag) {
  addAbstract("stale");
  cache["stale"].layer = true;
  graph.link("meta", "stale", "meta");
  // No layer named stale exists, yet the call succeeds, clears the flag and removes the doodle,
  // which was linked in meta.
  EXPECT_EQ(dissolveLayer(graph, cache, "stale"), OK);
  EXPECT_FALSE(cache.at("stale").layer);
  EXPECT_FALSE(graph.hasDoodle("stale"));
}

TEST_F(LayerOpsTest, DissolveLayerWithoutRecordRemovesTheLayerOnly) {
  graph.addLayer("orphanLayer");
  graph.link("p", "q", "orphanLayer");
  EXPECT_EQ(dissolveLayer(graph, cache, "orphanLayer"), OK);
  EXPECT_FALSE(graph.hasLayer("orphanLayer"));
  EXPECT_FALSE(cache.count("orphanLayer"));
  // With no record there is no flag to clear; both members, linked nowhere else, are hung under
  // origin.
  EXPECT_EQ(graph.neighbours("p", "base"), (Ids{"origin"}));
  EXPECT_EQ(graph.neighbours("q", "base"), (Ids{"origin"}));
}

TEST_F(LayerOpsTest, DissolveRefusesBaseAndMeta) {
  // Gives meta a link, so a dissolve that was not refused would change something visible.
  graph.link("origin", "L", "meta");
  const auto layers = graph.layers;
  const auto records = view(cache);
  for (const std::string name : {"base", "meta"}) {
    EXPECT_EQ(dissolveLayer(graph, cache, name), FAILED) << name;
  }
  EXPECT_EQ(graph.layers, layers);
  EXPECT_EQ(view(cache), records);
}

TEST_F(LayerOpsTest, DissolveLayerWithoutBaseFailsInsteadOfThrowing) {
  graph.removeLayer("base");
  graph.addLayer("L");
  graph.link("p", "q", "L");
  cache["L"] = DoodleRecord{true, true, false, ".wumbix/L", "L"};
  // Dissolving needs base to hang the orphaned p and q; without base the call returns FAILED,
  // though L has already been removed.
  EXPECT_EQ(dissolveLayer(graph, cache, "L"), FAILED);
  EXPECT_FALSE(graph.hasLayer("L"));
  EXPECT_FALSE(graph.hasLayer("base"));
}

TEST_F(LayerOpsTest, DissolveLayersDissolvesEachAndSkipsRefusedNames) {
  ASSERT_EQ(createLayer(graph, cache, "L1"), OK);
  ASSERT_EQ(createLayer(graph, cache, "L2"), OK);
  // A refused name in the list does not fail the whole call: L1 and L2 go, and base stays with its
  // flag.
  EXPECT_EQ(dissolveLayers(graph, cache, {"L1", "base", "L2"}), OK);
  EXPECT_FALSE(graph.hasLayer("L1"));
  EXPECT_FALSE(graph.hasLayer("L2"));
  EXPECT_TRUE(graph.hasLayer("base"));
  EXPECT_FALSE(cache.at("L1").layer);
  EXPECT_FALSE(cache.at("L2").layer);
  EXPECT_TRUE(cache.at("base").layer);
}

TEST_F(LayerOpsTest, LayersOfDoodlesReplacesTheOutputWithTheUnion) {
  graph.addLayer("L");
  graph.link("p", "q", "L");
  Ids out = {"stale"};
  // origin contributes base, p contributes L, and a name missing from the graph contributes
  // nothing without an error; whatever out held before is dropped.
  EXPECT_EQ(layersOfDoodles(graph, {"p", "origin", "nowhere"}, out), OK);
  EXPECT_EQ(out, (Ids{"L", "base"}));
  // An empty list leaves out empty rather than unchanged.
  EXPECT_EQ(layersOfDoodles(graph, {}, out), OK);
  EXPECT_TRUE(out.empty());
}

}  // namespace
