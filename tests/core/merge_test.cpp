/*
 * Tests mergeDoodles, which joins the texts of the given doodles into one doodle named newName. It
 * removes the merged sources from the tree, the cache and the graph, and gives the result their
 * links and a layer of its own. The fixture starts with two text files and two abstract doodles
 * linked in the user layer L. Refused or failed merges are checked against a snapshot taken by
 * remember, and must change no record, link or file.
 */
#include "core/merge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>

#include "tests/support/graph_fixtures.h"
#include "tests/support/workspace_fixture.h"

namespace {

using ::testing::AnyOf;
using Ids = std::unordered_set<std::string>;

// a.txt and b.md at the root, linked to each other and to x and y in the user layer "L".
class MergeTest : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    addEntry("a.txt");
    addEntry("b.md");
    addAbstract("x");
    addAbstract("y");
    graph.addLayer("L");
    cache["L"] = abstractRecord("L", true);
    graph.link("a.txt", "b.md", "L");
    graph.link("a.txt", "x", "L");
    graph.link("b.md", "y", "L");
  }

  // Runs the merge against the fixture's tree root and stores any reason for a refusal or failure
  // in refusal.
  ResultCode merge(const Ids& doodles, const std::string& newName) {
    return mergeDoodles(graph, cache, doodles, newName, tree.path(), &refusal);
  }

  Refusal refusal;
};

TEST_F(MergeTest, TwoTextFilesBecomeOneNewFileAndTheSourcesArePurged) {
  ASSERT_EQ(merge({"a.txt", "b.md"}, "N"), OK);
  // In the set's order, which is left open.
  EXPECT_THAT(tree.read("N"), AnyOf("\n\ncontent of a.txt\n\ncontent of b.md\n\n",
                                    "\n\ncontent of b.md\n\ncontent of a.txt\n\n"));
  // The source files are deleted and their records dropped once the merged text is in place.
  EXPECT_FALSE(tree.exists("a.txt"));
  EXPECT_FALSE(tree.exists("b.md"));
  EXPECT_FALSE(cache.count("a.txt"));
  EXPECT_FALSE(cache.count("b.md"));
  // The new doodle stays abstract although its text lies at the root, and bears a layer now.
  EXPECT_EQ(view(cache.at("N")), RecordView(true, true, false, ".wumbix/N", "N"));
  EXPECT_TRUE(graph.hasLayer("N"));
  // The link between the two merged doodles leaves no link of N to itself.
  EXPECT_EQ(linksOf(graph, "L"), both({{"N", "x"}, {"N", "y"}}));
  // N, new to the graph, is hung under origin in base.
  EXPECT_EQ(graph.neighbours("N", "base"), (Ids{"origin"}));
  // The temporary file the text was first written to does not remain.
  EXPECT_EQ(entriesBelow(tree.path()).count(".N.wumbix-merge"), 0u);
}

TEST_F(MergeTest, IntoAnExistingFileDoodleAppendsToItsFile) {
  addEntry("docs", true);
  addEntry("docs/notes.md");
  // Into an existing file, the text is appended without the leading blank line that a new file
  // starts with.
  ASSERT_EQ(merge({"a.txt"}, "notes.md"), OK);
  EXPECT_EQ(tree.read("docs/notes.md"), "content of docs/notes.md\n\ncontent of a.txt\n\n");
  // The target keeps its file record.
  EXPECT_FALSE(cache.at("notes.md").abstract);
}

TEST_F(MergeTest, AbstractDoodlesAddOnlyTheirSeparator) {
  const Ids doodles = {"x", "a.txt", "y"};
  ASSERT_EQ(merge(doodles, "N"), OK);
  std::string expected = "\n\n";
  // Iterating the same set object the merge reads keeps the order alike; for x, a.txt, y the
  // expected text is four newlines, a.txt's content, then four more newlines.
  for (const auto& d : doodles)
    expected += (d == "a.txt" ? "content of a.txt" : "") + std::string("\n\n");
  EXPECT_EQ(tree.read("N"), expected);
}

TEST_F(MergeTest, OnlyAbstractDoodlesWriteNoFileAndHandOverLinksAndNestedMaps) {
  graph.addLayer("x");
  cache.at("x").layer = true;
  graph.link("x", "p", "x");
  graph.link("y", "a.txt", "base");
  ASSERT_EQ(merge({"x", "y"}, "N"), OK);
  // No source has a file, so no text is written.
  EXPECT_FALSE(tree.exists("N"));
  EXPECT_FALSE(cache.count("x"));
  EXPECT_FALSE(cache.count("y"));
  EXPECT_FALSE(graph.hasLayer("x"));
  // x's layer becomes N's, with x's own link to p renamed to N; x's links in L and y's link to
  // a.txt in base move to N.
  EXPECT_EQ(linksOf(graph, "N"), both({{"N", "p"}}));
  EXPECT_EQ(graph.neighbours("N", "L"), (Ids{"a.txt", "b.md"}));
  EXPECT_EQ(graph.neighbours("N", "base"), (Ids{"origin", "a.txt"}));
}

TEST_F(MergeTest, AnEmptySetMakesOnlyTheDoodleAndItsLayer) {
  // Even with nothing to merge, N is made abstract with an empty layer and no file.
  ASSERT_EQ(merge({}, "N"), OK);
  EXPECT_EQ(view(cache.at("N")), RecordView(true, true, false, ".wumbix/N", "N"));
  EXPECT_TRUE(graph.layerDoodles("N").empty());
  EXPECT_FALSE(tree.exists("N"));
}

TEST_F(MergeTest, RefusalsChangeNothingAndLoseNoText) {
  addEntry("shout.MD");
  addEntry("Makefile");
  addEntry("folder.md", true);
  addEntry("dir", true);
  tree.mkdir("existing");
  struct Case {
    Ids doodles;
    std::string newName;
    ResultCode code;
  };
  // Refused sources are origin and meta, a missing doodle, a file ending in .MD, a file without an
  // extension, and a directory. Refused names clash with a source, an existing doodle or an
  // existing directory, or leave the tree, or are empty, or are origin, base or meta.
  const Case cases[] = {
      {{"a.txt", "origin"}, "N", INVALID_ARGUMENT},
      {{"a.txt", "meta"}, "N", INVALID_ARGUMENT},
      {{"a.txt", "ghost"}, "N", DOODLE_NOT_FOUND},
      {{"a.txt", "shout.MD"}, "N", FAILED},
      {{"a.txt", "Makefile"}, "N", FAILED},
      {{"a.txt", "folder.md"}, "N", FAILED},
      {{"a.txt", "b.md"}, "a.txt", INVALID_ARGUMENT},
      {{"a.txt", "b.md"}, "dir", INVALID_ARGUMENT},
      {{"a.txt", "b.md"}, "existing", INVALID_ARGUMENT},
      {{"a.txt", "b.md"}, "../N", INVALID_ARGUMENT},
      {{"a.txt", "b.md"}, "", INVALID_ARGUMENT},
      {{"a.txt", "b.md"}, "origin", INVALID_ARGUMENT},
      {{"a.txt", "b.md"}, "base", INVALID_ARGUMENT},
      {{"x"}, "meta", INVALID_ARGUMENT},
  };
  for (const auto& c : cases) {
    const std::string label = c.newName + " from " + std::to_string(c.doodles.size());
    // The snapshot is retaken before each case, so expectUnchanged compares against the state just
    // before that merge.
    remember();
    const auto entries = entriesBelow(tree.path());
    EXPECT_EQ(merge(c.doodles, c.newName), c.code) << label;
    expectUnchanged(label);
    EXPECT_EQ(entriesBelow(tree.path()), entries) << label;
    EXPECT_EQ(tree.read("a.txt"), "content of a.txt") << label;
    EXPECT_EQ(tree.read("b.md"), "content of b.md") << label;
  }
}

TEST_F(MergeTest, AWriteThatFailsPurgesNothing) {
  // The merged text is written beside its target first; a directory in that place refuses it.
  tree.mkdir(".N.wumbix-merge");
  remember();
  EXPECT_EQ(merge({"a.txt", "b.md"}, "N"), FAILED);
  // The failed write still records a reason.
  EXPECT_TRUE(refusal.reason);
  expectUnchanged("failed write");
  EXPECT_FALSE(tree.exists("N"));
  EXPECT_EQ(tree.read("a.txt"), "content of a.txt");
  EXPECT_EQ(tree.read("b.md"), "content of b.md");
}

// Every merge first clears what a killed one left noted, whatever it merges itself.
TEST_F(MergeTest, ALeftoverOfAKilledMergeIsClearedByTheNext) {
  tree.write(".old.md.wumbix-merge", "half a text");
  tree.write(".wumbix/merge-temp", ".old.md.wumbix-merge\n");
  // Merging only abstract doodles writes no file, yet the leftover noted in merge-temp is removed,
  // and the note with it.
  ASSERT_EQ(merge({"x", "y"}, "N"), OK);
  EXPECT_FALSE(tree.exists(".old.md.wumbix-merge"));
  EXPECT_FALSE(tree.exists(".wumbix/merge-temp"));
}

// A directory moved away with a link left in its place must not carry the merge outside the tree.
TEST_F(MergeTest, PathsThroughASymbolicLinkAreRefused) {
  tree.write("elsewhere/far.md", "far");
  tree.mkdir("elsewhere/d");
  std::filesystem::create_symlink(tree / "elsewhere", tree / "linked");
  // Both records reach their files only by way of the link named linked, one as a source and one
  // as a target.
  cache["far.md"] = fileRecord("linked/far.md");
  graph.link("origin", "far.md", "base");
  cache["target.md"] = fileRecord("linked/d/target.md");
  graph.link("origin", "target.md", "base");
  remember();
  // A source reached through the link and a target reached through it are each refused with
  // FAILED.
  EXPECT_EQ(merge({"a.txt", "far.md"}, "N"), FAILED);
  EXPECT_EQ(merge({"a.txt"}, "target.md"), FAILED);
  expectUnchanged("through a link");
  // The file behind the link stays, and no target is made behind it.
  EXPECT_EQ(tree.read("elsewhere/far.md"), "far");
  EXPECT_FALSE(tree.exists("elsewhere/d/target.md"));
  EXPECT_FALSE(tree.exists("N"));
  EXPECT_EQ(tree.read("a.txt"), "content of a.txt");
}

}  // namespace
