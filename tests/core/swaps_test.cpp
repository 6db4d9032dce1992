/*
 * Checks that swapping two doodles exchanges their files' names, their links, or both, and that a
 * refused swap leaves the tree as it was. The fixture holds docs/a.txt, a top-level b.txt and an
 * abstract doodle x, with links a.txt–x and a.txt–b.txt in layer L. TEMP_NAME is the name the
 * swaps pass through, so tests either put an entry there or look for leftovers under it.
 */
#include "core/swaps.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "tests/support/graph_fixtures.h"
#include "tests/support/workspace_fixture.h"

namespace {

using Ids = std::unordered_set<std::string>;

// docs/a.txt and b.txt, linked a-x and a-b in the user layer "L".
class SwapsTest : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    addEntry("docs", true);
    addEntry("docs/a.txt");
    addEntry("b.txt");
    addAbstract("x");
    graph.addLayer("L");
    graph.link("a.txt", "x", "L");
    graph.link("a.txt", "b.txt", "L");
  }
};

TEST_F(SwapsTest, SwapFilesExchangesTheNamesOfTheFiles) {
  // Each file keeps its content but takes the other's name inside its own folder: docs/a.txt
  // becomes docs/b.txt, and b.txt becomes a.txt.
  EXPECT_EQ(swapFiles(cache, "a.txt", "b.txt", tree.path()), OK);
  EXPECT_EQ(tree.read("docs/b.txt"), "content of docs/a.txt");
  EXPECT_EQ(tree.read("a.txt"), "content of b.txt");
  EXPECT_FALSE(tree.exists("docs/a.txt"));
  EXPECT_FALSE(tree.exists("b.txt"));
}

TEST_F(SwapsTest, SwapFilesNeverOverwritesAnEntryNamedLikeTheTemporaryName) {
  tree.write("docs/" + TEMP_NAME, "keep me");
  // A snapshot of every entry, so any rename made before the refusal and left in place shows as a
  // difference.
  const auto entries = entriesBelow(tree.path());
  EXPECT_EQ(swapFiles(cache, "a.txt", "b.txt", tree.path()), FAILED);
  EXPECT_EQ(tree.read("docs/" + TEMP_NAME), "keep me");
  EXPECT_EQ(entriesBelow(tree.path()), entries);
  EXPECT_EQ(tree.read("docs/a.txt"), "content of docs/a.txt");
}

TEST_F(SwapsTest, SwapFilesUndoesItsRenamesWhenALaterOneIsRefused) {
  // b.txt can't move to ./a.txt while something else is there.
  tree.write("a.txt", "in the way");
  const auto entries = entriesBelow(tree.path());
  EXPECT_EQ(swapFiles(cache, "a.txt", "b.txt", tree.path()), FAILED);
  EXPECT_EQ(entriesBelow(tree.path()), entries);
  EXPECT_EQ(tree.read("docs/a.txt"), "content of docs/a.txt");
  EXPECT_EQ(tree.read("a.txt"), "in the way");
}

TEST_F(SwapsTest, SwapLinksExchangesEveryLink) {
  // Every link of a.txt now belongs to x, in L and in base alike, so a.txt now hangs under origin
  // and x under docs.
  EXPECT_EQ(swapLinks(graph, "a.txt", "x"), OK);
  EXPECT_EQ(linksOf(graph, "L"), both({{"x", "a.txt"}, {"x", "b.txt"}}));
  EXPECT_EQ(graph.neighbours("a.txt", "base"), (Ids{"origin"}));
  EXPECT_EQ(graph.neighbours("x", "base"), (Ids{"docs"}));
  EXPECT_FALSE(graph.hasDoodle(TEMP_NAME));
}

TEST_F(SwapsTest, SwapNamesExchangesIdsAndFiles) {
  EXPECT_EQ(swapNames(graph, cache, "a.txt", "b.txt", tree.path().string()), OK);
  EXPECT_EQ(tree.read("docs/b.txt"), "content of docs/a.txt");
  EXPECT_EQ(tree.read("a.txt"), "content of b.txt");
  EXPECT_EQ(cache.at("b.txt").path, "docs/b.txt");
  // The ids move with the files, so L's links that named a.txt now name b.txt, and the link
  // between the two is reversed.
  EXPECT_EQ(linksOf(graph, "L"), both({{"b.txt", "x"}, {"b.txt", "a.txt"}}));
  EXPECT_FALSE(cache.count(TEMP_NAME));
}

TEST_F(SwapsTest, RefusedSwapNamesLeavesBothAsTheyWere) {
  tree.write("a.txt", "in the way");
  remember();
  EXPECT_EQ(swapNames(graph, cache, "a.txt", "b.txt", tree.path().string()), FAILED);
  expectUnchanged("refused swap");
  EXPECT_EQ(tree.read("docs/a.txt"), "content of docs/a.txt");
  EXPECT_EQ(tree.read("b.txt"), "content of b.txt");
}

}  // namespace
