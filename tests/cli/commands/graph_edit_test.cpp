// "link", "unlink", "new", "rename" and "delete": in-process on a small model, and end to end on
// the built binary.
#include "cli/commands/graph_edit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/glyphs.h"
#include "tests/support/binary_runner.h"
#include "tests/support/command_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Ids = std::unordered_set<std::string>;

// A session over a temp tree holding the files a.txt and b.txt, hung under "origin" in "base",
// and an empty user layer "ideas" (an abstract doodle in "base").
class GraphEditTest : public testing::Test, protected CommandRunner {
 protected:
  // Builds two layers, "base" and "ideas". The doodle "ideas" and each file hang under origin in
  // base, and each file is also written into the temp tree with a file record.
  void SetUp() override {
    session->nodeCache = initialCache();
    session->nodeCache["ideas"] = abstractRecord("ideas", true);
    graph().addLayer(BASE);
    graph().addLayer("ideas");
    graph().link(ORIGIN, "ideas", BASE);
    for (const char* id : {"a.txt", "b.txt"}) {
      dir.write(id, "text");
      session->nodeCache[id] = fileRecord(id);
      graph().link(ORIGIN, id, BASE);
    }
  }

  // The session's connectome, so edits that commands make are read straight back from it.
  Wumbix::Mpg& graph() { return session->connectome; }
};

TEST_F(GraphEditTest, DeleteOfTwoDoodlesRemovesTheirFilesRecordsAndViewEntries) {
  display->view.addAll({"a.txt", "b.txt"});
  Delete command;
  // Deleting two doodles removes each file, record, graph doodle and view entry. As a
  // NormalCommand success it also sets the redraw mark.
  Outcome r = run(command, "a.txt b.txt");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "");
  for (const char* id : {"a.txt", "b.txt"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(dir.exists(id));
    EXPECT_FALSE(session->nodeCache.count(id));
    EXPECT_FALSE(graph().hasDoodle(id));
    EXPECT_FALSE(display->view.contains(id));
  }
  EXPECT_TRUE(display->redrawPending);
}

TEST_F(GraphEditTest, DeleteReportsARefusalWhereverItFallsInTheSet) {
  Delete command;
  // The refusal of "origin" does not stop the rest: a.txt is still deleted while the command as a
  // whole returns FAILED (9). "nosuch" adds no error line of its own, and the failure leaves the
  // redraw mark unset.
  Outcome r = run(command, "origin a.txt nosuch");
  EXPECT_EQ(r.code, FAILED);
  EXPECT_EQ(r.out,
            "Error: could not delete \".wumbix/origin\": Operation not permitted\n"
            "delete: Failed with error 9\nUnknown error.\n");
  EXPECT_TRUE(session->nodeCache.count(ORIGIN));
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_FALSE(display->redrawPending);
}

TEST_F(GraphEditTest, LinkLinksInTheCurrentLayerOnly) {
  // Both layers are active, yet the new link lands only in the current layer "ideas"; in base,
  // a.txt keeps origin as its only neighbour.
  session->layerMask = {BASE, "ideas"};
  session->currentLayer = "ideas";
  Link command;
  Outcome r = run(command, "a.txt b.txt");
  ASSERT_EQ(r.code, OK);
  EXPECT_EQ(graph().neighbours("a.txt", "ideas"), Ids{"b.txt"});
  EXPECT_EQ(graph().neighbours("a.txt", BASE), Ids{ORIGIN});
}

TEST_F(GraphEditTest, LinkIntoACurrentLayerThatDoesNotExistIsABadLayer) {
  // A current layer missing from the graph gives BAD_LAYER (3), and Link does not create it.
  session->currentLayer = "ghost";
  Link command;
  Outcome r = run(command, "a.txt b.txt");
  EXPECT_EQ(r.code, BAD_LAYER);
  EXPECT_EQ(r.out, "link: Failed with error 3\nUnknown error.\n");
  EXPECT_FALSE(graph().hasLayer("ghost"));
}

TEST_F(GraphEditTest, UnlinkCutsThePairInEveryActiveLayerThatHoldsIt) {
  graph().link("a.txt", "b.txt", "ideas");
  session->layerMask = {BASE, "ideas"};
  session->currentLayer = BASE;
  Unlink command;
  // Linked in "ideas" only: "base" refuses quietly, the command succeeds.
  Outcome r = run(command, "a.txt b.txt");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "");
  // Cutting a.txt's only link in "ideas" leaves it in no place there at all.
  EXPECT_FALSE(graph().isInLayer("a.txt", "ideas"));
  EXPECT_EQ(graph().neighbours("a.txt", BASE), Ids{ORIGIN});
}

TEST_F(GraphEditTest, UnlinkLeavesLayersOutsideTheMaskAlone) {
  // The default mask takes in base but not "ideas": the base link is cut and the "ideas" link
  // survives.
  graph().link("a.txt", "b.txt", "ideas");
  graph().link("a.txt", "b.txt", BASE);
  Unlink command;
  Outcome r = run(command, "a.txt b.txt");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(graph().neighbours("a.txt", BASE), Ids{ORIGIN});
  EXPECT_EQ(graph().neighbours("a.txt", "ideas"), Ids{"b.txt"});
}

TEST_F(GraphEditTest, RenameOfTheCurrentLayerKeepsMaskCurrentLayerAndViewInStep) {
  session->layerMask = {BASE, "ideas"};
  session->currentLayer = "ideas";
  display->view.add("ideas");
  Rename command;
  // Renaming a layer's doodle renames the layer and carries the new name into the mask, the
  // current layer and the view.
  Outcome r = run(command, "ideas plans");
  ASSERT_EQ(r.code, OK);
  EXPECT_EQ(session->layerMask, (Ids{BASE, "plans"}));
  EXPECT_EQ(session->currentLayer, "plans");
  EXPECT_TRUE(display->view.contains("plans"));
  EXPECT_FALSE(display->view.contains("ideas"));
  EXPECT_TRUE(graph().hasLayer("plans"));
}

TEST_F(GraphEditTest, RenameOfAFileDoodleRenamesTheFile) {
  Rename command;
  ASSERT_EQ(run(command, "a.txt c.txt").code, OK);
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_EQ(dir.read("c.txt"), "text");
  EXPECT_EQ(session->nodeCache.at("c.txt").path, fs::path("c.txt"));
}

TEST_F(GraphEditTest, RefusedRenameChangesNeitherMaskNorView) {
  session->layerMask = {BASE, "ideas"};
  session->currentLayer = "ideas";
  display->view.add("ideas");
  Rename command;
  // b.txt already exists, so the rename fails and mask, current layer and view keep "ideas".
  Outcome r = run(command, "ideas b.txt");
  EXPECT_EQ(r.code, FAILED);
  EXPECT_EQ(session->layerMask, (Ids{BASE, "ideas"}));
  EXPECT_EQ(session->currentLayer, "ideas");
  EXPECT_TRUE(display->view.contains("ideas"));
}

TEST_F(GraphEditTest, NewOfAKnownIdChangesNothing) {
  New command;
  // New on an id that already has a record returns OK and leaves the file doodle concrete, with
  // its links unchanged.
  Outcome r = run(command, "a.txt");
  EXPECT_EQ(r.code, OK);
  EXPECT_FALSE(session->nodeCache.at("a.txt").abstract);
  EXPECT_EQ(graph().neighbours("a.txt", BASE), Ids{ORIGIN});
}

// End to end: a workspace in "tree" inside a scratch directory, so that anything written outside
// the working tree shows up beside it.
class GraphEditBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch.write("tree/a.txt", "a");
    scratch.write("tree/b.txt", "b");
    // A hidden file, which gets no record, used to show that rename still refuses to overwrite it.
    scratch.write("tree/.c", "hidden");
    ASSERT_EQ(runWumbix(tree(), {"init"}).status, 0);
  }
  fs::path tree() const { return scratch / "tree"; }

  TempDir scratch;
};

TEST_F(GraphEditBinaryTest, EachRefusalPrintsTheFrameworkTextsUnderTheCommandsWord) {
  const std::string parse9 = ": Argument parsing error 9\nTry 'help'.\nUnknown error.\n";
  const std::string failed9 = ": Failed with error 9\nUnknown error.\n";
  struct Case {
    std::string setup;  // lines run before the marker
    std::string line;
    std::string out;
  };
  // Aliases (ul, rn, touch, ln) report under the command's own word. Setup lines run before the
  // marker, so only the refused line's output is compared.
  const std::vector<Case> cases = {
      {"", "unlink a.txt", "unlink" + parse9},
      {"", "ul a.txt", "unlink" + parse9},
      // "full" leaves only "base" active, "hide" fails, so nothing repairs the current layer.
      {"layer ideas\nlayer full hide\n", "unlink a.txt b.txt", "unlink" + failed9},
      {"", "unlink a.txt nosuch", "unlink" + failed9},
      {"", "rn a.txt", "rename: Argument parsing error 5\nTry 'help'.\nUnknown error.\n"},
      {"", "rename nosuch x",
       "Error: could not rename \"nosuch\": No such file or directory\nrename" + failed9},
      {"", "rename a.txt b.txt",
       "Error: could not rename \"a.txt\": File exists\nrename" + failed9},
      // A hidden entry has no record, but the file is there and is never replaced.
      {"", "rename a.txt .c", "Error: could not rename \"a.txt\": File exists\nrename" + failed9},
      {"", "touch", "new" + parse9},
      {"", "new", "new" + parse9},
      {"", "ln a.txt", "link" + parse9},
      {"link a.txt b.txt\n", "link a.txt", "link" + parse9},
      {"", "link a.txt ", "link" + parse9},
      {"", "link a.txt nosuch", "link: Failed with error 2\nDoodle not found.\n"},
      // A new layer's doodle has a record but lies in no layer until the next refresh.
      {"layer ideas\n", "link a.txt ideas", "link: Failed with error 2\nDoodle not found.\n"},
      {"", "delete", "delete" + failed9},
      {"", "delete nosuch", "delete" + failed9},
      {"", "delete origin",
       "Error: could not delete \".wumbix/origin\": Operation not permitted\ndelete" + failed9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case is a fresh process that quits without saving, so no case sees another's changes.
    RunResult r = runWumbix(tree(), {}, c.setup + MARKER + c.line + "\n" + QUIT_WITHOUT_SAVING);
    EXPECT_EQ(afterMarker(r.out), c.out + QUIT_QUESTION);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The three files must survive every refusal.
    for (const char* file : {"tree/a.txt", "tree/b.txt", "tree/.c"}) {
      EXPECT_TRUE(scratch.exists(file)) << file;
    }
  }
}

TEST_F(GraphEditBinaryTest, NamesThatWouldEscapeTheirDirectoryAreRefused) {
  // The last is longer than any file name can be: saving its layer would fail ever after.
  for (const std::string& name : std::vector<std::string>{
           "../x", "../node-cache", "a/b", ".", "..", "../../tree/a.txt", std::string(256, 'n')}) {
    SCOPED_TRACE(name);
    std::string quoted = "\"" + name + "\"";
    // The same name goes through new, rename and layer, and the save after them must still print
    // SAVED.
    RunResult r = runWumbix(tree(), {},
                            MARKER + "new " + name + "\nrename a.txt " + name + "\nlayer " + name +
                                "\nsave\n" + QUIT_WITHOUT_SAVING);
    std::string refused = "Invalid name: " + quoted + "\n";
    // Refusals redraw nothing, so the save's texts follow them directly.
    EXPECT_EQ(afterMarker(r.out), refused + "new: Failed with error 7\nUnknown error.\n" + refused +
                                      "rename: Failed with error 7\nUnknown error.\n" + refused +
                                      "layer: Failed with error 7\n" + SAVED + QUIT_QUESTION);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(scratch.read("tree/a.txt"), "a");
    std::vector<fs::path> beside;
    // Scratch must hold only the tree, so nothing was written beside it.
    for (const auto& entry : fs::directory_iterator(scratch.path())) beside.push_back(entry.path());
    EXPECT_EQ(beside, std::vector<fs::path>{tree()});
    EXPECT_FALSE(scratch.exists("tree/.wumbix/x"));
    EXPECT_FALSE(scratch.exists("tree/.wumbix/connectome/x"));
    // A fresh start after that save loads with no error output.
    RunResult again = runWumbix(tree(), {}, QUIT_WITHOUT_SAVING);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(again.status, 0);
  }
}

// Records spelt another way ("./.wumbix/...") still name the state directory, and are read as it.
TEST_F(GraphEditBinaryTest, TheStateDirectoryUnderAnotherSpellingIsNeverActedOn) {
  // A first run answered with y writes the state files that the test then edits.
  ASSERT_EQ(runWumbix(tree(), {}, "q\ny\n").status, 0);
  std::string cache = scratch.read("tree/.wumbix/node-cache");
  // Adds two records whose paths are other spellings of the state directory's own node cache and
  // connectome directory.
  cache += "./.wumbix/node-cache,0\n.//.wumbix/connectome/,4\n";
  scratch.write("tree/.wumbix/node-cache", cache);
  const auto entries = entriesBelow(tree() / ".wumbix");
  const std::string failed9 = ": Failed with error 9\nUnknown error.\n";
  RunResult r =
      runWumbix(tree(), {},
                MARKER + "delete node-cache\nrename connectome elsewhere\n" + QUIT_WITHOUT_SAVING);
  EXPECT_EQ(afterMarker(r.out),
            "Error: could not delete \".wumbix/node-cache\": Operation not permitted\ndelete" +
                failed9 +
                "Error: could not rename \".wumbix/connectome\": Operation not permitted\nrename" +
                failed9 + QUIT_QUESTION);
  EXPECT_EQ(r.status, 0);
  // Both commands are refused with "Operation not permitted", and the node cache and every entry
  // below the state directory stay as they were.
  EXPECT_EQ(scratch.read("tree/.wumbix/node-cache"), cache);
  EXPECT_EQ(entriesBelow(tree() / ".wumbix"), entries);
  EXPECT_FALSE(scratch.exists("tree/elsewhere"));
  RunResult again = runWumbix(tree(), {}, QUIT_WITHOUT_SAVING);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.status, 0);
}

TEST_F(GraphEditBinaryTest, ShellLikeNamesAreOnlyNames) {
  // Names holding shell syntax must be taken literally as file names.
  const std::string renamed = "$(touch${IFS}pwned)";
  const std::string created = ";touch${IFS}pwned;\"q\"";
  RunResult r =
      runWumbix(tree(), {},
                "rename a.txt " + renamed + "\nnew " + created + "\nsave\n" + QUIT_WITHOUT_SAVING);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(scratch.read("tree/" + renamed), "a");
  EXPECT_FALSE(scratch.exists("tree/a.txt"));
  // No file named pwned may appear anywhere, so no part of either name ran as a command.
  for (const char* stray : {"pwned", "tree/pwned", "tree/.wumbix/pwned"}) {
    EXPECT_FALSE(scratch.exists(stray)) << stray;
  }
  std::string cache = scratch.read("tree/.wumbix/node-cache");
  // The renamed file is recorded under its literal name with ",0", and the new abstract doodle
  // under ".wumbix/" with ",1".
  EXPECT_NE(cache.find("\n" + renamed + ",0\n"), std::string::npos) << cache;
  EXPECT_NE(cache.find("\n.wumbix/" + created + ",1\n"), std::string::npos) << cache;
}

}  // namespace

namespace {

// The selection keeps an id whose doodle went away; the frame shows that none is behind it, until
// a new doodle of that name is.
TEST_F(GraphEditBinaryTest, ASelectedIdWhoseDoodleWentAwayIsDrawnAsGone) {
  // Two markers split the output into the frame after the rename and the frame after the new.
  RunResult r = runWumbix(tree(), {},
                          "expand base\nselect a.txt\n" + MARKER + "rename a.txt q.txt\n" + MARKER +
                              "new a.txt\n" + QUIT_WITHOUT_SAVING);
  EXPECT_EQ(r.status, 0);
  const std::string afterRename = afterMarker(r.out);
  const std::string afterNew = afterMarker(afterRename);
  // The text between the two markers, which is the frame drawn right after the rename.
  const std::string renamed = afterRename.substr(0, afterRename.size() - afterNew.size());
  // Still selected but without a doodle, a.txt is drawn grey with the gone glyph, and never in the
  // normal form.
  EXPECT_NE(renamed.find(cat({GREY, GLYPH_CIRCLE_GONE, " a.txt", SELECTION_MARK, RESET, "\n"})),
            std::string::npos)
      << renamed;
  EXPECT_EQ(renamed.find(cat({GLYPH_CIRCLE, " ", RESET, "a.txt", SELECTION_MARK, "\n"})),
            std::string::npos)
      << renamed;
  // "new" makes an abstract doodle.
  EXPECT_NE(afterNew.find(cat({GLYPH_CIRCLE, " ", RESET, "[a.txt]", SELECTION_MARK, "\n"})),
            std::string::npos)
      << afterNew;
  // Once "new a.txt" makes a doodle of that name again, no gone glyph is drawn.
  EXPECT_EQ(afterNew.find(GLYPH_CIRCLE_GONE), std::string::npos) << afterNew;
}

TEST_F(GraphEditBinaryTest, EditsNeverFollowADirectoryReplacedByALinkOutOfTheTree) {
  scratch.write("tree/d/victim.txt", "v");
  // Quitting with y records d/victim.txt before the directory is swapped.
  ASSERT_EQ(runWumbix(tree(), {}, "q\ny\n").status, 0);
  // The directory moves away and a link takes its place: the record still says d/victim.txt.
  fs::rename(tree() / "d", scratch / "moved");
  fs::create_symlink(scratch / "moved", tree() / "d");
  RunResult r = runWumbix(
      tree(), {}, MARKER + "delete victim.txt\nrename victim.txt v2.txt\n" + QUIT_WITHOUT_SAVING);
  // Both commands refuse the path because one of its directories is now a symbolic link.
  const std::string why = "\"d/victim.txt\": a directory on its path is a symbolic link\n";
  EXPECT_EQ(afterMarker(r.out),
            "Error: could not delete " + why + "delete: Failed with error 9\nUnknown error.\n" +
                "Error: could not rename " + why + "rename: Failed with error 9\nUnknown error.\n" +
                QUIT_QUESTION);
  EXPECT_EQ(r.status, 0);
  // The file outside the tree is neither deleted nor renamed.
  EXPECT_EQ(scratch.read("moved/victim.txt"), "v");
  EXPECT_FALSE(scratch.exists("moved/v2.txt"));
}

TEST_F(GraphEditBinaryTest, AfterADirectoryRenameTheDoodlesBelowActOnTheirNewPaths) {
  scratch.write("tree/d/b2.txt", "b2");
  scratch.write("tree/d/e/c.txt", "c");
  ASSERT_EQ(runWumbix(tree(), {}, "q\ny\n").status, 0);
  // After d becomes d2, the later commands find b2.txt and c.txt by id at their new paths, and
  // neither prints an error.
  RunResult r =
      runWumbix(tree(), {}, "rename d d2\ndelete b2.txt\nrename c.txt c2.txt\nsave\nq\nn\n");
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Failed"), std::string::npos) << r.out;
  EXPECT_FALSE(scratch.exists("tree/d"));
  EXPECT_FALSE(scratch.exists("tree/d2/b2.txt"));
  EXPECT_EQ(scratch.read("tree/d2/e/c2.txt"), "c");
  // The saved records name the new paths, so the next start finds nothing moved or missing.
  RunResult again = runWumbix(tree(), {}, QUIT_WITHOUT_SAVING);
  // A further start reports no updated or missing paths, so the saved records already named the
  // new locations.
  EXPECT_EQ(again.out.find("updated paths"), std::string::npos) << again.out;
  EXPECT_EQ(again.out.find("missing"), std::string::npos) << again.out;
}

}  // namespace
