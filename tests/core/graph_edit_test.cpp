/*
 * Exercises createDoodle, deleteDoodle, deleteMissingDoodle, renameDoodle, linkDoodles and
 * unlinkDoodles against the WorkspaceFixture's graph, record cache and temporary tree. A refused
 * call is checked by calling remember before it and expectUnchanged after it, and many tests also
 * read the tree to show no file was touched. The tests show that origin, base and meta cannot be
 * deleted or renamed, that abstract records name .wumbix/<id> with no file made or touched, and
 * that a path leaving the tree or passing through a symbolic link is refused. A doodle that owns a
 * layer keeps its record, as abstract, when its file goes.
 */
#include "core/graph_edit.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/tree_path.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workspace_fixture.h"

namespace fs = std::filesystem;

namespace {

// Names that would turn into paths outside their directory.
const std::vector<std::string> HOSTILE_NAMES = {"",     ".",   "..",
                                                "../x", "a/b", std::string("x\0y", 3)};

class GraphEditTest : public WorkspaceFixture {};

// The new doodle is abstract, is recorded at .wumbix/idea and is linked to origin in base, yet no
// file is created for it.
TEST_F(GraphEditTest, CreateDoodleAddsAbstractRecordUnderOrigin) {
  EXPECT_EQ(createDoodle(graph, cache, "idea"), OK);
  ASSERT_TRUE(cache.count("idea"));
  EXPECT_EQ(view(cache).at("idea"), RecordView(true, false, false, ".wumbix/idea", "idea"));
  EXPECT_EQ(graph.neighbours("idea", "base"), (std::unordered_set<std::string>{"origin"}));
  EXPECT_FALSE(tree.exists(".wumbix/idea"));
}

// An id that already has a record is OK but untouched: even though a.txt was unlinked from origin,
// createDoodle does not link it back.
TEST_F(GraphEditTest, CreateDoodleOfAKnownIdChangesNothing) {
  addEntry("a.txt");
  graph.unlink("origin", "a.txt", "base");
  remember();
  EXPECT_EQ(createDoodle(graph, cache, "a.txt"), OK);
  expectUnchanged("known id");
}

// Each name is refused with INVALID_ARGUMENT before anything is added, including the one with an
// embedded NUL.
TEST_F(GraphEditTest, CreateDoodleRefusesNamesThatLeaveTheTree) {
  remember();
  for (const auto& name : HOSTILE_NAMES) {
    EXPECT_EQ(createDoodle(graph, cache, name), INVALID_ARGUMENT) << name;
  }
  expectUnchanged("invalid names");
}

// Without base the new doodle could not be linked to origin, so the call fails and adds no record.
TEST_F(GraphEditTest, CreateDoodleWithoutBaseFailsAndChangesNothing) {
  graph.removeLayer("base");
  remember();
  EXPECT_EQ(createDoodle(graph, cache, "idea"), FAILED);
  expectUnchanged("no base");
}

// The three special ids are refused with FAILED, not DOODLE_NOT_FOUND.
TEST_F(GraphEditTest, DeleteRefusesSpecialDoodles) {
  remember();
  for (const std::string id : {"origin", "meta", "base"}) {
    EXPECT_EQ(deleteDoodle(graph, cache, id, tree.path()), FAILED) << id;
  }
  expectUnchanged("special");
}

TEST_F(GraphEditTest, DeleteUnknownIdReportsNotFound) {
  remember();
  EXPECT_EQ(deleteDoodle(graph, cache, "ghost", tree.path()), DOODLE_NOT_FOUND);
  expectUnchanged("unknown");
}

// Runs twice, the second time with the file already gone from disk, and deletion must succeed both
// times; SetUp resets the fixture between runs. The parent directory docs survives.
TEST_F(GraphEditTest, DeleteFileDoodleRemovesFileRecordAndLinks) {
  for (bool fileAlreadyGone : {false, true}) {
    SetUp();
    addEntry("docs", true);
    addEntry("docs/notes.txt");
    graph.addLayer("L");
    graph.link("notes.txt", "idea", "L");
    graph.link("notes.txt", "other", "L");
    if (fileAlreadyGone) fs::remove(tree / "docs/notes.txt");
    EXPECT_EQ(deleteDoodle(graph, cache, "notes.txt", tree.path()), OK) << fileAlreadyGone;
    EXPECT_FALSE(tree.exists("docs/notes.txt"));
    EXPECT_TRUE(tree.exists("docs"));
    EXPECT_FALSE(cache.count("notes.txt"));
    EXPECT_FALSE(graph.hasDoodle("notes.txt"));
    // Former neighbours stay members, without the link.
    EXPECT_TRUE(graph.isInLayer("idea", "L"));
    EXPECT_TRUE(graph.neighbours("idea", "L").empty());
  }
}

TEST_F(GraphEditTest, DeleteEmptyDirectoryDoodleRemovesIt) {
  addEntry("empty", true);
  EXPECT_EQ(deleteDoodle(graph, cache, "empty", tree.path()), OK);
  EXPECT_FALSE(tree.exists("empty"));
  EXPECT_FALSE(cache.count("empty"));
}

// The ids match names of state files, so a record path of .wumbix/<id> must not lead to deleting
// those files.
TEST_F(GraphEditTest, DeleteAbstractDoodleNeverTouchesTheStateDirectory) {
  for (const std::string id : {"node-cache", "connectome"}) {
    tree.write(".wumbix/node-cache", "0.0\n");
    tree.write(".wumbix/connectome/base", "origin,base\n");
    addAbstract(id);
    EXPECT_EQ(deleteDoodle(graph, cache, id, tree.path()), OK) << id;
    EXPECT_FALSE(cache.count(id)) << id;
    EXPECT_EQ(tree.read(".wumbix/node-cache"), "0.0\n") << id;
    EXPECT_EQ(tree.read(".wumbix/connectome/base"), "origin,base\n") << id;
  }
}

// A directory with contents is refused with FAILED: nothing in the tree, the cache or the graph
// changes.
TEST_F(GraphEditTest, DeleteNonEmptyDirectoryIsRefusedWithEverythingKept) {
  addEntry("dir", true);
  addEntry("dir/inner.txt");
  graph.addLayer("L");
  graph.link("dir", "x", "L");
  remember();
  EXPECT_EQ(deleteDoodle(graph, cache, "dir", tree.path()), FAILED);
  EXPECT_EQ(tree.read("dir/inner.txt"), "content of dir/inner.txt");
  expectUnchanged("non-empty directory");
}

// Each recorded path leaves the tree or names the tree itself; root has its own .wumbix so it
// serves as the tree root. Every one must fail without touching outside/victim.txt or
// root/.wumbix.
TEST_F(GraphEditTest, DeleteRefusesARecordPathOutsideTheTree) {
  tree.write("outside/victim.txt", "keep");
  const fs::path root = tree / "root";
  tree.mkdir("root/.wumbix");
  for (const std::string path : {"../outside/victim.txt", "", "."}) {
    cache["victim.txt"] = DoodleRecord{false, false, false, path, "victim.txt"};
    graph.link("origin", "victim.txt", "base");
    remember();
    EXPECT_EQ(deleteDoodle(graph, cache, "victim.txt", root), FAILED) << path;
    expectUnchanged(path);
  }
  EXPECT_EQ(tree.read("outside/victim.txt"), "keep");
  EXPECT_TRUE(tree.exists("root/.wumbix"));
}

// A directory moved away with a link left in its place must not carry the edit along.
TEST_F(GraphEditTest, DeleteAndRenameRefuseARecordedPathThroughASymbolicLink) {
  // d is replaced by a link to elsewhere, so the recorded path d/victim.txt would now reach
  // elsewhere/victim.txt. Both calls must fail with symlinkOnPathError and leave that file as it
  // is.
  tree.write("elsewhere/victim.txt", "keep");
  addEntry("d", true);
  cache["victim.txt"] = fileRecord("d/victim.txt", false);
  graph.link("d", "victim.txt", "base");
  fs::remove(tree / "d");
  fs::create_symlink(tree / "elsewhere", tree / "d");
  remember();
  std::error_code reason;
  EXPECT_EQ(deleteDoodle(graph, cache, "victim.txt", tree.path(), &reason), FAILED);
  EXPECT_EQ(reason, symlinkOnPathError());
  // Cleared so the rename's reason is checked on its own and not the delete's leftover.
  reason.clear();
  EXPECT_EQ(renameDoodle(graph, cache, "victim.txt", "moved.txt", tree.path(), &reason), FAILED);
  EXPECT_EQ(reason, symlinkOnPathError());
  expectUnchanged("through a link");
  EXPECT_EQ(tree.read("elsewhere/victim.txt"), "keep");
  EXPECT_FALSE(tree.exists("elsewhere/moved.txt"));
}

// The directory proj goes, and its record stays as abstract and as a layer, with path "proj".
// Links in other layers go while links in its own layer stay. If proj is a member of its own layer
// it is hung under origin in base; if not, the graph no longer has it as a doodle.
TEST_F(GraphEditTest, DeleteDoodleWithOwnLayerKeepsRecordAndLayer) {
  for (bool memberOfOwnLayer : {true, false}) {
    SetUp();
    addEntry("proj", true);
    cache["proj"].layer = true;
    graph.addLayer("proj");
    graph.link("p", "q", "proj");
    if (memberOfOwnLayer) graph.link("proj", "p", "proj");
    graph.addLayer("L");
    graph.link("proj", "x", "L");
    EXPECT_EQ(deleteDoodle(graph, cache, "proj", tree.path()), OK);
    EXPECT_FALSE(tree.exists("proj"));
    ASSERT_TRUE(cache.count("proj"));
    EXPECT_EQ(view(cache).at("proj"), RecordView(true, true, true, "proj", "proj"));
    EXPECT_FALSE(graph.isInLayer("proj", "L"));
    if (memberOfOwnLayer) {
      EXPECT_EQ(linksOf(graph, "proj"), both({{"p", "q"}, {"proj", "p"}}));
      EXPECT_EQ(graph.neighbours("proj", "base"), (std::unordered_set<std::string>{"origin"}));
    } else {
      EXPECT_EQ(linksOf(graph, "proj"), both({{"p", "q"}}));
      EXPECT_FALSE(graph.hasDoodle("proj"));
    }
  }
}

// What a refresh found missing may be back by the time its question is answered: only a doodle
// whose file is still missing goes, and the tree is left as it is either way.
TEST_F(GraphEditTest, DeleteMissingDoodleDeletesOnlyWhatIsStillMissingAndNeverAnEntry) {
  // change runs after notes.txt was removed from disk, and deleted says whether
  // deleteMissingDoodle must remove the doodle (OK) or leave it (NOTHING_DONE).
  struct Case {
    const char* label;
    std::function<void(const TempDir&)> change;  // after notes.txt went away
    bool deleted;
  };
  const std::vector<Case> cases = {
      {"still missing", [](const TempDir&) {}, true},
      {"its folder gone too", [](const TempDir& t) { fs::remove_all(t / "docs"); }, true},
      {"its folder a file now",
       [](const TempDir& t) {
         fs::remove_all(t / "docs");
         t.write("docs", "a file");
       },
       true},
      {"back as a file", [](const TempDir& t) { t.write("docs/notes.txt", "back"); }, false},
      {"back as a folder that holds files",
       [](const TempDir& t) { t.write("docs/notes.txt/inner.txt", "inner"); }, false},
      {"a dangling link in its place",
       [](const TempDir& t) { fs::create_symlink("nowhere", t / "docs/notes.txt"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetUp();
    fs::remove_all(tree / "docs");  // the fixture's tree serves every case
    addEntry("docs", true);
    addEntry("docs/notes.txt");
    graph.addLayer("L");
    graph.link("notes.txt", "idea", "L");
    fs::remove(tree / "docs/notes.txt");
    c.change(tree);
    // Taken after the change, so the final check proves deleteMissingDoodle never alters the tree
    // in any case.
    const auto entries = contentsBelow(tree.path());
    remember();
    if (c.deleted) {
      EXPECT_EQ(deleteMissingDoodle(graph, cache, "notes.txt", tree.path()), OK);
      EXPECT_FALSE(cache.count("notes.txt"));
      EXPECT_FALSE(graph.hasDoodle("notes.txt"));
      EXPECT_TRUE(graph.isInLayer("idea", "L"));
    } else {
      EXPECT_EQ(deleteMissingDoodle(graph, cache, "notes.txt", tree.path()), NOTHING_DONE);
      expectUnchanged(c.label);
    }
    EXPECT_EQ(contentsBelow(tree.path()), entries);
  }
}

// For a missing file that owns a layer, the record stays and becomes abstract, its own links stay,
// and it is linked to origin in base. The loop then shows the refusals: the special ids fail, an
// unknown id is not found, an abstract doodle has no file to be missing, and a record leaving the
// tree fails.
TEST_F(GraphEditTest, DeleteMissingDoodleKeepsAnOwnLayerAndRefusesWhatItMustNotDelete) {
  addEntry("proj", true);
  cache["proj"].layer = true;
  graph.addLayer("proj");
  graph.link("proj", "p", "proj");
  fs::remove(tree / "proj");
  EXPECT_EQ(deleteMissingDoodle(graph, cache, "proj", tree.path()), OK);
  ASSERT_TRUE(cache.count("proj"));
  EXPECT_TRUE(cache.at("proj").abstract);
  EXPECT_EQ(linksOf(graph, "proj"), both({{"proj", "p"}}));
  EXPECT_EQ(graph.neighbours("proj", "base"), (std::unordered_set<std::string>{"origin"}));

  addAbstract("idea");
  cache["far.txt"] = DoodleRecord{false, false, false, "../far.txt", "far.txt"};
  remember();
  for (const auto& [id, code] :
       std::vector<std::pair<std::string, ResultCode>>{{ORIGIN, FAILED},
                                                       {BASE, FAILED},
                                                       {"ghost", DOODLE_NOT_FOUND},
                                                       {"idea", NOTHING_DONE},
                                                       {"far.txt", FAILED}}) {
    EXPECT_EQ(deleteMissingDoodle(graph, cache, id, tree.path()), code) << id;
  }
  expectUnchanged("refused");
}

// The file is renamed within its own directory, and the record is re-keyed under b.txt with a new
// path. Links in L move to b.txt, its base link to the parent docs is kept, and a.txt is gone from
// the graph.
TEST_F(GraphEditTest, RenameFileMovesFileRecordAndLinks) {
  addEntry("docs", true);
  addEntry("docs/a.txt");
  graph.addLayer("L");
  graph.link("a.txt", "x", "L");
  EXPECT_EQ(renameDoodle(graph, cache, "a.txt", "b.txt", tree.path()), OK);
  EXPECT_FALSE(tree.exists("docs/a.txt"));
  EXPECT_EQ(tree.read("docs/b.txt"), "content of docs/a.txt");
  EXPECT_FALSE(cache.count("a.txt"));
  EXPECT_EQ(view(cache).at("b.txt"), RecordView(false, false, false, "docs/b.txt", "b.txt"));
  EXPECT_EQ(linksOf(graph, "L"), both({{"b.txt", "x"}}));
  EXPECT_EQ(graph.neighbours("b.txt", "base"), (std::unordered_set<std::string>{"docs"}));
  EXPECT_FALSE(graph.hasDoodle("a.txt"));
}

// Records below the renamed directory get their paths rewritten by whole path components:
// top/old2.txt shares the first letters of top/old but is left alone, as is the abstract record.
TEST_F(GraphEditTest, RenameDirectoryMovesItsContentsAndTheirRecordedPaths) {
  addEntry("top", true);
  addEntry("top/old", true);
  addEntry("top/old/inner.txt");
  addEntry("top/old/deeper", true);
  addEntry("top/old/deeper/leaf.txt");
  addEntry("top/old2.txt");  // shares the name's first letters, not the directory
  addAbstract("idea");
  EXPECT_EQ(renameDoodle(graph, cache, "old", "new", tree.path()), OK);
  EXPECT_FALSE(tree.exists("top/old"));
  EXPECT_EQ(tree.read("top/new/inner.txt"), "content of top/old/inner.txt");
  EXPECT_EQ(view(cache).at("new"), RecordView(false, false, true, "top/new", "new"));
  EXPECT_EQ(cache.at("inner.txt").path, "top/new/inner.txt");
  EXPECT_EQ(cache.at("deeper").path, "top/new/deeper");
  EXPECT_EQ(cache.at("leaf.txt").path, "top/new/deeper/leaf.txt");
  EXPECT_EQ(cache.at("old2.txt").path, "top/old2.txt");
  EXPECT_EQ(cache.at("idea").path, ".wumbix/idea");
  // The records now name the files: deleting one below removes its file.
  EXPECT_EQ(deleteDoodle(graph, cache, "leaf.txt", tree.path()), OK);
  EXPECT_FALSE(tree.exists("top/new/deeper/leaf.txt"));
}

// Only the record changes, to .wumbix/plain: the state file node-cache stays, and the top-level
// file plain is not treated as a clash.
TEST_F(GraphEditTest, RenameAbstractDoodleTouchesNoFile) {
  tree.write(".wumbix/node-cache", "0.0\n");
  tree.write("plain", "a file that happens to share the new name");
  addAbstract("node-cache");
  EXPECT_EQ(renameDoodle(graph, cache, "node-cache", "plain", tree.path()), OK);
  EXPECT_EQ(tree.read(".wumbix/node-cache"), "0.0\n");
  EXPECT_FALSE(tree.exists(".wumbix/plain"));
  EXPECT_EQ(tree.read("plain"), "a file that happens to share the new name");
  EXPECT_EQ(view(cache).at("plain"), RecordView(true, false, false, ".wumbix/plain", "plain"));
}

// gone.txt keeps a record but lost its file. Each pair must fail and leave the records, the graph
// and every file as they were.
TEST_F(GraphEditTest, RenameRefusalsChangeNothing) {
  addEntry("a.txt");
  addEntry("b.txt");
  addEntry("gone.txt");
  fs::remove(tree / "gone.txt");
  tree.write("untracked.txt", "untracked");
  addAbstract("idea");
  remember();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a.txt", "b.txt"},          // a taken id
      {"idea", "a.txt"},           // a taken id, abstract source
      {"a.txt", "a.txt"},          // itself
      {"a.txt", "untracked.txt"},  // an existing file without a record
      {"gone.txt", "back.txt"},    // the source disappeared
      {"ghost", "x"},              // no record
      {"origin", "x"},
      {"base", "x"},
      {"meta", "x"},
  };
  for (const auto& [from, to] : cases) {
    EXPECT_EQ(renameDoodle(graph, cache, from, to, tree.path()), FAILED) << from << " -> " << to;
    expectUnchanged(from + " -> " + to);
  }
  EXPECT_EQ(tree.read("a.txt"), "content of a.txt");
  EXPECT_EQ(tree.read("b.txt"), "content of b.txt");
  EXPECT_EQ(tree.read("untracked.txt"), "untracked");
  EXPECT_FALSE(tree.exists("back.txt"));
  EXPECT_FALSE(tree.exists("x"));
}

// root holds .wumbix and a.txt, and every hostile new name must fail with INVALID_ARGUMENT; the
// final listing shows nothing was created anywhere in the tree.
TEST_F(GraphEditTest, RenameRefusesNamesThatLeaveTheTree) {
  const fs::path root = tree / "root";
  tree.write("root/a.txt", "a");
  tree.mkdir("root/.wumbix");
  cache["a.txt"] = DoodleRecord{false, false, false, "a.txt", "a.txt"};
  graph.link("origin", "a.txt", "base");
  remember();
  for (const auto& name : HOSTILE_NAMES) {
    EXPECT_EQ(renameDoodle(graph, cache, "a.txt", name, root), INVALID_ARGUMENT) << name;
    expectUnchanged(name);
  }
  EXPECT_EQ(tree.read("root/a.txt"), "a");
  EXPECT_EQ(entriesBelow(tree.path()),
            (std::set<std::string>{".wumbix", "root", "root/.wumbix", "root/a.txt"}));
}

// The layer X is renamed with its doodle, and every link naming X in any layer, including the
// self-link, is rewritten to Y. The record's path follows, to .wumbix/Y.
TEST_F(GraphEditTest, RenameCarriesTheOwnLayerOverToTheNewName) {
  addAbstract("X");
  cache["X"].layer = true;
  graph.addLayer("X");
  graph.link("X", "p", "X");
  graph.link("p", "q", "X");
  graph.link("X", "X", "X");
  graph.addLayer("L");
  graph.link("X", "a", "L");
  graph.link("b", "c", "L");
  EXPECT_EQ(renameDoodle(graph, cache, "X", "Y", tree.path()), OK);
  EXPECT_FALSE(graph.hasLayer("X"));
  EXPECT_FALSE(graph.hasDoodle("X"));
  EXPECT_EQ(linksOf(graph, "Y"), both({{"Y", "p"}, {"p", "q"}, {"Y", "Y"}}));
  EXPECT_EQ(linksOf(graph, "L"), both({{"Y", "a"}, {"b", "c"}}));
  EXPECT_EQ(graph.neighbours("Y", "base"), (std::unordered_set<std::string>{"origin"}));
  EXPECT_EQ(view(cache).at("Y"), RecordView(true, true, false, ".wumbix/Y", "Y"));
}

// One row of the link and unlink tables: both ends, the layer, and the result the call must
// return.
struct LinkCase {
  std::string a, b, layer;
  ResultCode result;
};

// The layer is checked first, so a missing layer gives BAD_LAYER even for unknown ids. After that
// each end must be a doodle in the graph: a record in the cache alone, like recordOnly, is not
// enough.
TEST_F(GraphEditTest, LinkDoodlesChecksLayerThenMembership) {
  graph.addLayer("L");
  cache["recordOnly"] = DoodleRecord{true, false, false, ".wumbix/recordOnly", "recordOnly"};
  const std::vector<LinkCase> cases = {
      {"base", "meta", "missing", BAD_LAYER},        {"ghost", "ghost", "missing", BAD_LAYER},
      {"ghost", "base", "L", DOODLE_NOT_FOUND},      {"base", "ghost", "L", DOODLE_NOT_FOUND},
      {"recordOnly", "base", "L", DOODLE_NOT_FOUND},
  };
  remember();
  for (const auto& c : cases) {
    EXPECT_EQ(linkDoodles(graph, c.a, c.b, c.layer), c.result)
        << c.a << " " << c.b << " " << c.layer;
    expectUnchanged(c.a + " " + c.b + " " + c.layer);
  }
  EXPECT_EQ(linkDoodles(graph, "base", "meta", "L"), OK);
  EXPECT_EQ(linksOf(graph, "L"), both({{"base", "meta"}}));
}

// Here each end must be a member of the given layer: origin is in the graph but not in L, so it is
// not found.
TEST_F(GraphEditTest, UnlinkDoodlesChecksLayerThenMembership) {
  graph.addLayer("L");
  graph.link("a", "b", "L");
  remember();
  const std::vector<LinkCase> cases = {
      {"a", "b", "missing", BAD_LAYER},
      {"ghost", "b", "L", DOODLE_NOT_FOUND},
      {"a", "ghost", "L", DOODLE_NOT_FOUND},
      {"origin", "a", "L", DOODLE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unlinkDoodles(graph, c.a, c.b, c.layer), c.result)
        << c.a << " " << c.b << " " << c.layer;
    expectUnchanged(c.a + " " + c.b + " " + c.layer);
  }
}

// a, left with no links, is linked to origin in base; b, still linked to c, is not put into base.
TEST_F(GraphEditTest, UnlinkDoodlesHangsOrphansUnderOrigin) {
  graph.addLayer("L");
  graph.link("a", "b", "L");
  graph.link("b", "c", "L");
  EXPECT_EQ(unlinkDoodles(graph, "a", "b", "L"), OK);
  EXPECT_EQ(linksOf(graph, "L"), both({{"b", "c"}}));
  EXPECT_EQ(graph.neighbours("a", "base"), (std::unordered_set<std::string>{"origin"}));
  EXPECT_FALSE(graph.isInLayer("b", "base"));
}

// In meta an unlinked end is hung under origin within meta itself, even though L still has links
// in L and meta has links in base.
TEST_F(GraphEditTest, UnlinkDoodlesInMetaHangsUnderOriginInMeta) {
  graph.addLayer("L");
  graph.link("L", "x", "L");
  graph.link("meta", "L", "meta");
  EXPECT_EQ(unlinkDoodles(graph, "meta", "L", "meta"), OK);
  // "L" has links elsewhere but none left in "meta"; "meta" has its links in "base".
  EXPECT_EQ(linksOf(graph, "meta"), both({{"origin", "L"}, {"origin", "meta"}}));
}

// Two members with no link between them can be unlinked: OK, and the layer keeps its links.
TEST_F(GraphEditTest, UnlinkDoodlesOfUnlinkedMembersIsOk) {
  graph.addLayer("L");
  graph.link("a", "x", "L");
  graph.link("b", "y", "L");
  EXPECT_EQ(unlinkDoodles(graph, "a", "b", "L"), OK);
  EXPECT_EQ(linksOf(graph, "L"), both({{"a", "x"}, {"b", "y"}}));
}

// Without base the call returns FAILED rather than throwing, and no base layer is created.
TEST_F(GraphEditTest, UnlinkDoodlesWithoutBaseFailsInsteadOfThrowing) {
  graph.removeLayer("base");
  graph.addLayer("L");
  graph.link("a", "b", "L");
  EXPECT_EQ(unlinkDoodles(graph, "a", "b", "L"), FAILED);
  EXPECT_FALSE(graph.hasLayer("base"));
  EXPECT_TRUE(graph.layerDoodles("L").empty());
}

}  // namespace
