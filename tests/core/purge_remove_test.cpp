/*
 * Tests the purging, isolating, removing and transferring of doodles against a graph, a node cache
 * and a file tree. purgeDoodles deletes a doodle's nested layer, its file and its record, and
 * checks every id before it acts, reporting a refusal through a Refusal. isolateDoodles cuts the
 * links that cross out of the selection in the listed layers. removeDoodles takes doodles out of
 * the user layers and either hangs them under "origin" or forgets them, while transferDoodles only
 * reports NOT_IMPLEMENTED.
 */
#include "core/purge_remove.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "tests/support/graph_fixtures.h"
#include "tests/support/workspace_fixture.h"

namespace {

using Ids = std::unordered_set<std::string>;

// The user layer "L" holds a-b, a-c and c-d; a.txt is a file doodle.
class PurgeRemoveTest : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    for (const std::string id : {"a", "b", "c", "d"}) addAbstract(id);
    addEntry("a.txt");
    graph.addLayer("L");
    cache["L"] = abstractRecord("L", true);
    graph.link("a", "b", "L");
    graph.link("a", "c", "L");
    graph.link("c", "d", "L");
  }
};

TEST_F(PurgeRemoveTest, PurgeRemovesTheNestedMapTheFileAndTheRecord) {
  graph.addLayer("a.txt");
  cache.at("a.txt").layer = true;
  // a.txt becomes a doodle with a nested map holding p-q, and it is also linked to b in L.
  graph.link("p", "q", "a.txt");
  graph.link("a.txt", "b", "L");
  EXPECT_EQ(purgeDoodles(graph, cache, {"a.txt"}, tree.path()), OK);
  EXPECT_FALSE(graph.hasLayer("a.txt"));
  EXPECT_FALSE(tree.exists("a.txt"));
  EXPECT_FALSE(cache.count("a.txt"));
  EXPECT_FALSE(graph.hasDoodle("a.txt"));
  // p and q lost their only links with the nested map and hang under "origin".
  EXPECT_TRUE(graph.neighbours("p", "base").count("origin"));
}

// Each case pairs one doodle that can't be purged with one that could be; the whole call is
// refused, the refusal names the one that can't be purged, and neither graph, cache nor files
// change.
TEST_F(PurgeRemoveTest, PurgeRefusesTheWholeLineBeforeItActs) {
  addEntry("full", true);
  addEntry("full/inner.txt");
  graph.addLayer("b");
  const std::error_code notPermitted = std::make_error_code(std::errc::operation_not_permitted);
  const struct {
    Ids doodles;
    ResultCode code;
    std::string id;
    std::error_code reason;
  } cases[] = {
      {{"origin", "b"}, FAILED, "origin", notPermitted},
      {{"base", "a.txt"}, FAILED, "base", notPermitted},
      {{"meta", "b"}, FAILED, "meta", notPermitted},
      {{"ghost", "a.txt"}, DOODLE_NOT_FOUND, "ghost", {}},
      {{"full", "b"}, FAILED, "full", std::make_error_code(std::errc::directory_not_empty)},
  };
  for (const auto& c : cases) {
    remember();
    Refusal refusal;
    EXPECT_EQ(purgeDoodles(graph, cache, c.doodles, tree.path(), &refusal), c.code) << c.id;
    EXPECT_EQ(refusal.id, c.id);
    EXPECT_EQ(refusal.reason, c.reason) << c.id;
    EXPECT_FALSE(refusal.acted) << c.id;
    expectUnchanged(c.id);
    EXPECT_TRUE(tree.exists("a.txt"));
    EXPECT_TRUE(tree.exists("full/inner.txt"));
  }
}

TEST_F(PurgeRemoveTest, PurgeRefusesAPathThroughASymbolicLinkBeforeItActs) {
  tree.write("elsewhere/far.txt", "far");
  // far.txt's record path runs through linked, a symlink out to elsewhere, so the whole purge
  // fails, a.txt included.
  std::filesystem::create_symlink(tree / "elsewhere", tree / "linked");
  cache["far.txt"] = fileRecord("linked/far.txt");
  graph.link("origin", "far.txt", "base");
  remember();
  EXPECT_EQ(purgeDoodles(graph, cache, {"a.txt", "far.txt"}, tree.path()), FAILED);
  expectUnchanged("through a link");
  EXPECT_EQ(tree.read("elsewhere/far.txt"), "far");
  EXPECT_TRUE(tree.exists("a.txt"));
}

TEST_F(PurgeRemoveTest, IsolateCutsLinksToTheOutsideOnlyInTheGivenLayers) {
  graph.addLayer("M");
  graph.link("a", "b", "M");
  // In L, a-c has both ends in the set and stays, while a-b and c-d cross out and are cut; M isn't
  // listed, and "missing" names no layer.
  EXPECT_EQ(isolateDoodles(graph, {"a", "c"}, {"L", "missing"}), OK);
  EXPECT_EQ(linksOf(graph, "L"), both({{"a", "c"}}));
  EXPECT_EQ(linksOf(graph, "M"), both({{"a", "b"}}));
  // Nothing re-attaches b, which lost its last link in "L".
  EXPECT_EQ(graph.neighbours("b", "base"), (Ids{"origin"}));
}

TEST_F(PurgeRemoveTest, RemoveFromTheOnlyUserLayerHangsOrForgets) {
  graph.link("a.txt", "b", "L");
  graph.addLayer("c");
  graph.link("meta", "b", "meta");
  // L ends empty because each of its links touched a.txt, b or c.
  EXPECT_EQ(removeDoodles(graph, cache, {"a.txt", "b", "c", "origin"}, {"L", "missing"}), OK);
  // A file doodle and a doodle with a nested map are hung under "origin" in "base".
  EXPECT_TRUE(graph.neighbours("a.txt", "base").count("origin"));
  EXPECT_TRUE(cache.count("a.txt"));
  EXPECT_TRUE(graph.neighbours("c", "base").count("origin"));
  EXPECT_TRUE(cache.count("c"));
  // An abstract doodle without a nested map is forgotten, and no layer keeps its id.
  EXPECT_FALSE(cache.count("b"));
  EXPECT_FALSE(graph.hasDoodle("b"));
  EXPECT_TRUE(cache.count("origin"));
  EXPECT_EQ(linksOf(graph, "L"), Links{});
}

TEST_F(PurgeRemoveTest, TransferIsNotImplemented) {
  remember();
  EXPECT_EQ(transferDoodles(graph, cache, {"a"}, {"L"}), NOT_IMPLEMENTED);
  expectUnchanged("transfer");
}

TEST_F(PurgeRemoveTest, IsolateAndLinkCutsThenLinks) {
  // a-b and a-c are cut as links from a to the outside, and then a-d is added; c-d doesn't touch
  // a, so it stays.
  EXPECT_EQ(isolateAndLink(graph, "a", "d", "L", {"L"}), OK);
  EXPECT_EQ(linksOf(graph, "L"), both({{"a", "d"}, {"c", "d"}}));
}

}  // namespace
