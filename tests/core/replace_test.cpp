/*
 * Tests replaceDoodle, which hands an old doodle's links to a new one within the listed layers and
 * among the doodles in view. When the old doodle is dropped, its links to doodles out of view move
 * too, and a file doodle's file is renamed to the new name in its folder, with the records below
 * it following. The old doodle is kept if it has a nested map, is special, or is handed over to an
 * existing file doodle, and also when only base is given. Argument refusals change nothing, but a
 * refused rename keeps the new doodle it already made.
 */
#include "core/replace.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "core/tree_path.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/workspace_fixture.h"

namespace {

using Ids = std::unordered_set<std::string>;

// docs/notes.md linked in the user layer "L" to a (in view) and to x (out of view).
class ReplaceTest : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    addEntry("docs", true);
    addEntry("docs/notes.md");
    addAbstract("a");
    addAbstract("x");
    graph.addLayer("L");
    cache["L"] = abstractRecord("L", true);
    graph.link("notes.md", "a", "L");
    graph.link("notes.md", "x", "L");
  }

  // The defaults put notes.md and a in view and list only L among the layers; any error lands in
  // reason.
  ResultCode replace(const std::string& oldId, const std::string& newId,
                     const Ids& doodles = {"notes.md", "a"}, const Ids& layers = {"L"}) {
    return replaceDoodle(graph, cache, oldId, newId, doodles, layers, tree.path(), &reason);
  }

  std::error_code reason;
};

TEST_F(ReplaceTest, RefusalsChangeNothing) {
  struct Case {
    std::string newId;
    Ids layers;
    ResultCode code;
  };
  // Reusing the old id, listing the new id among the layers, and new ids that are empty or climb
  // out of the folder are each refused with their own code.
  for (const auto& c :
       {Case{"notes.md", {"L"}, INCOMPATIBLE_PARAMETERS},
        Case{"fresh", {"L", "fresh"}, NOTHING_DONE}, Case{"../fresh", {"L"}, INVALID_ARGUMENT},
        Case{"", {"L"}, INVALID_ARGUMENT}}) {
    remember();
    EXPECT_EQ(replace("notes.md", c.newId, {"notes.md", "a"}, c.layers), c.code) << c.newId;
    expectUnchanged(c.newId);
    EXPECT_EQ(tree.read("docs/notes.md"), "content of docs/notes.md") << c.newId;
  }
}

TEST_F(ReplaceTest, FileDoodleHandingOverToANewNameRenamesItsFileAndKeepsEveryLink) {
  // notes.md lies in L and has no nested map, so it is dropped: its file becomes docs/ideas, and
  // its record and doodle go.
  EXPECT_EQ(replace("notes.md", "ideas"), OK);
  EXPECT_FALSE(tree.exists("docs/notes.md"));
  EXPECT_EQ(tree.read("docs/ideas"), "content of docs/notes.md");
  EXPECT_FALSE(cache.count("notes.md"));
  EXPECT_FALSE(graph.hasDoodle("notes.md"));
  EXPECT_EQ(view(cache.at("ideas")), RecordView(true, false, false, ".wumbix/ideas", "ideas"));
  // a was in view; x was not, and would have been lost with notes.md.
  EXPECT_EQ(linksOf(graph, "L"), both({{"ideas", "a"}, {"ideas", "x"}}));
  // The folder's link in "base" passes on too, beside the new doodle's own under "origin".
  EXPECT_EQ(graph.neighbours("ideas", "base"), (Ids{"origin", "docs"}));
}

TEST_F(ReplaceTest, ARenamedDirectoryTakesTheRecordsBelowItAlong) {
  // Renaming docs carries notes.md with it, and that record's path follows to papers/notes.md.
  EXPECT_EQ(replace("docs", "papers", {"docs", "a"}), OK);
  EXPECT_EQ(tree.read("papers/notes.md"), "content of docs/notes.md");
  EXPECT_EQ(cache.at("notes.md").path, "papers/notes.md");
}

TEST_F(ReplaceTest, WithoutAUserLayerTheOldDoodleAndItsFileStay) {
  graph = initialGraph();
  graph.link("docs", "notes.md", "base");
  graph.link("notes.md", "a", "base");
  // With only base given, notes.md and its file stay; ideas takes the in-view link to a, and
  // notes.md keeps docs.
  EXPECT_EQ(replace("notes.md", "ideas", {"notes.md", "a"}, {"base"}), OK);
  EXPECT_EQ(tree.read("docs/notes.md"), "content of docs/notes.md");
  EXPECT_FALSE(tree.exists("docs/ideas"));
  EXPECT_TRUE(cache.count("notes.md"));
  EXPECT_EQ(graph.neighbours("notes.md", "base"), (Ids{"docs"}));
  EXPECT_TRUE(graph.neighbours("ideas", "base").count("a"));
}

TEST_F(ReplaceTest, ARefusedRenameKeepsTheOldDoodleAndTheCreatedNewOne) {
  tree.write("docs/ideas", "someone else's text");
  const Links before = linksOf(graph, "L");
  // docs/ideas already exists, so the rename fails with file_exists rather than overwriting it,
  // and L's links stay with notes.md.
  EXPECT_EQ(replace("notes.md", "ideas"), FAILED);
  EXPECT_EQ(reason, std::errc::file_exists);
  EXPECT_EQ(tree.read("docs/ideas"), "someone else's text");
  EXPECT_EQ(tree.read("docs/notes.md"), "content of docs/notes.md");
  EXPECT_EQ(linksOf(graph, "L"), before);
  EXPECT_TRUE(cache.count("notes.md"));
  // The new doodle was made before the rename was tried, and it stays.
  EXPECT_EQ(graph.neighbours("ideas", "base"), (Ids{"origin"}));
}

TEST_F(ReplaceTest, IntoAnExistingFileDoodleMovesTheLinksAndRenamesNothing) {
  addEntry("other.txt");
  // other.txt already exists, so notes.md is kept: only its in-view link to a moves, x stays with
  // notes.md, and no file is renamed.
  EXPECT_EQ(replace("notes.md", "other.txt"), OK);
  EXPECT_EQ(tree.read("docs/notes.md"), "content of docs/notes.md");
  EXPECT_EQ(tree.read("other.txt"), "content of other.txt");
  EXPECT_TRUE(cache.count("notes.md"));
  EXPECT_EQ(linksOf(graph, "L"), both({{"other.txt", "a"}, {"notes.md", "x"}}));
}

TEST_F(ReplaceTest, ADoodleWithANestedMapIsNeverDropped) {
  graph.addLayer("notes.md");
  cache.at("notes.md").layer = true;
  // The nested map keeps notes.md, so only the in-view link to a passes to ideas.
  EXPECT_EQ(replace("notes.md", "ideas"), OK);
  EXPECT_EQ(tree.read("docs/notes.md"), "content of docs/notes.md");
  EXPECT_FALSE(tree.exists("docs/ideas"));
  EXPECT_TRUE(cache.count("notes.md"));
  EXPECT_EQ(linksOf(graph, "L"), both({{"ideas", "a"}, {"notes.md", "x"}}));
}

TEST_F(ReplaceTest, AbstractOldIsDroppedWithoutBecomingALinkOfTheNewToItself) {
  addAbstract("old");
  addAbstract("new");
  graph.link("old", "new", "L");
  graph.link("old", "a", "L");
  graph.link("old", "x", "L");
  // old-new would become new-new, so it is dropped rather than passed on; x moves as well, because
  // old is dropped.
  EXPECT_EQ(replace("old", "new", {"old", "new", "a"}), OK);
  EXPECT_FALSE(cache.count("old"));
  EXPECT_FALSE(graph.hasDoodle("old"));
  EXPECT_EQ(graph.neighbours("new", "L"), (Ids{"a", "x"}));
}

TEST_F(ReplaceTest, ANestedMapAmongTheLayersIsCopiedIntoTheNewDoodlesLayer) {
  graph.addLayer("notes.md");
  cache.at("notes.md").layer = true;
  graph.link("a", "x", "notes.md");
  graph.link("a", "p", "notes.md");
  // Listing notes.md's nested map copies its links among the in-view doodles into a layer named
  // ideas: a-x goes there, and a-p stays behind because p is out of view.
  EXPECT_EQ(replace("notes.md", "ideas", {"notes.md", "a", "x"}, {"L", "notes.md"}), OK);
  EXPECT_EQ(linksOf(graph, "ideas"), both({{"a", "x"}}));
  EXPECT_EQ(linksOf(graph, "notes.md"), both({{"a", "x"}, {"a", "p"}}));
  EXPECT_FALSE(cache.at("ideas").layer);
}

TEST_F(ReplaceTest, TheSpecialDoodlesAreNeverDropped) {
  for (const std::string special : {"origin", "meta"}) {
    // Each special doodle keeps its record after handing its in-view links to ideas.
    EXPECT_EQ(replace(special, "ideas", {special, "a"}, {"L"}), OK) << special;
    EXPECT_TRUE(cache.count(special)) << special;
  }
  EXPECT_EQ(graph.neighbours("origin", "base"), (Ids{"base", "meta", "docs", "a", "x", "ideas"}));
}

TEST_F(ReplaceTest, AFileDoodleHandingOverToOriginKeepsItsFileAndItsRecord) {
  // Handing over to ORIGIN doesn't drop notes.md: nothing is renamed, only the link to a moves,
  // and origin stays abstract.
  EXPECT_EQ(replace("notes.md", ORIGIN), OK);
  EXPECT_EQ(tree.read("docs/notes.md"), "content of docs/notes.md");
  EXPECT_FALSE(tree.exists("docs/origin"));
  EXPECT_TRUE(cache.count("notes.md"));
  EXPECT_TRUE(cache.at(ORIGIN).abstract);
  EXPECT_EQ(linksOf(graph, "L"), both({{"origin", "a"}, {"notes.md", "x"}}));
}

TEST_F(ReplaceTest, ARenameThroughASymbolicLinkIsRefused) {
  tree.write("elsewhere/notes.md", "far");
  std::filesystem::remove_all(tree / "docs");
  std::filesystem::create_symlink(tree / "elsewhere", tree / "docs");
  // docs is now a symlink to elsewhere, so the rename is refused with symlinkOnPathError and
  // nothing is written through the link.
  EXPECT_EQ(replace("notes.md", "ideas"), FAILED);
  EXPECT_EQ(reason, symlinkOnPathError());
  EXPECT_EQ(tree.read("elsewhere/notes.md"), "far");
  EXPECT_FALSE(tree.exists("elsewhere/ideas"));
  EXPECT_TRUE(cache.count("notes.md"));
}

}  // namespace
