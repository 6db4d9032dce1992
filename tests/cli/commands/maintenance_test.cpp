// "open", "rebase" and "clean" on a small temp working tree.
#include "cli/commands/maintenance.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/tree_path.h"
#include "tests/support/binary_runner.h"
#include "tests/support/command_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/piped_session.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Puts dir first on PATH while it lives.
class PathPrefix {
 public:
  // Keeps the old PATH, with an unset one kept as the empty string, and puts dir in front with a
  // colon, so a program in dir is found before any other program of the same name.
  explicit PathPrefix(const fs::path& dir) {
    const char* path = std::getenv("PATH");
    old_ = path ? path : "";
    setenv("PATH", (dir.string() + ":" + old_).c_str(), 1);
  }
  // Puts the kept PATH back; a PATH that was unset comes back set and empty.
  ~PathPrefix() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

class OpenTest : public testing::Test, protected CommandRunner {
 protected:
  // Both files are written into the temp tree and recorded under their last path component, so the
  // file in the awkward folder is reached by NAME_ID.
  void SetUp() override {
    session->nodeCache = initialCache();
    session->connectome = initialGraph();
    for (const std::string path : {"a.txt", NAME_PATH}) {
      dir.write(path, "x");
      session->nodeCache[fs::path(path).filename().string()] = fileRecord(path);
    }
    // The script appends its argument count and then each argument, one per line, to the log, so
    // the log shows exactly how the command split the path it passed. Quoting the log's path keeps
    // the script's own redirection whole.
    tools.write("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> " +
                                shellQuoted((tools / "log").string()) + "\n");
    // Without the execute bit the script could not be run from PATH.
    fs::permissions(tools / "xdg-open", fs::perms::owner_all);
  }

  // A file in a folder whose name a shell would act on; the id itself holds no blank.
  static constexpr const char* NAME_PATH =
      "my \"files\" $HOME; $(touch X)/it's;$(touch${IFS}Y).txt";
  // The last component of NAME_PATH, which is the key its record is stored under.
  static constexpr const char* NAME_ID = "it's;$(touch${IFS}Y).txt";

  TempDir tools;
  Open open;
};

TEST_F(OpenTest, TheOpenerGetsTheFullPathAsItsOneArgument) {
  PathPrefix path(tools.path());
  // Cleared so that the check below sees only the redraw this line asks for.
  display->redrawPending = false;
  Outcome r = run(open, std::string(NAME_ID) + " a.txt");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "");
  // The log holds one call with one argument, the whole path under the tree, and nothing for
  // a.txt, so only the first id on the line is opened.
  EXPECT_EQ(tools.read("log"), "1\n" + (dir / NAME_PATH).string() + "\n");
  EXPECT_TRUE(display->redrawPending);
  // X or Y would exist only if a shell had run the command substitutions in the name; they are
  // looked for in the tree, the current directory and the tools folder.
  for (const char* planted : {"X", "Y"}) {
    EXPECT_FALSE(dir.exists(planted));
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_FALSE(tools.exists(planted));
  }
}

// An empty line fails with 9 and an unknown id with DOODLE_NOT_FOUND, and in neither case does the
// opener run, as the missing log shows.
TEST_F(OpenTest, RefusesAMissingOrUnknownId) {
  PathPrefix path(tools.path());
  const std::vector<std::pair<std::string, Outcome>> cases = {
      {"", {FAILED, "open: Argument parsing error 9\nTry 'help'.\nUnknown error.\n"}},
      {"nosuch",
       {DOODLE_NOT_FOUND,
        "open: Argument parsing error 2\nTry 'help'.\n"
        "Doodle not found.\n"}},
  };
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE("[" + line + "]");
    Outcome r = run(open, line);
    EXPECT_EQ(r.code, expected.code);
    EXPECT_EQ(r.out, expected.out);
  }
  EXPECT_FALSE(tools.exists("log"));
}

TEST_F(OpenTest, AFileThroughAFolderThatIsASymbolicLinkIsRefused) {
  PathPrefix path(tools.path());
  TempDir outside;
  outside.write("plan.md", "outside");
  // notes in the tree is a link to a folder outside it; the file reached through it is refused
  // with FAILED and the opener never runs.
  fs::create_directory_symlink(outside.path(), dir / "notes");
  session->nodeCache["plan.md"] = fileRecord("notes/plan.md");
  Outcome r = run(open, "plan.md");
  EXPECT_EQ(r.code, FAILED);
  EXPECT_EQ(r.out,
            "Error: could not open \"notes/plan.md\": a directory on its path is a symbolic link\n"
            "open: Failed with error 9\nUnknown error.\n");
  EXPECT_FALSE(tools.exists("log"));
}

// An abstract doodle's path is its place in the state directory, which opening harms in no way;
// a file doodle recorded there is refused (see text_test).
TEST_F(OpenTest, AnAbstractDoodleIsOpenedAtItsPlaceInTheStateDirectory) {
  PathPrefix path(tools.path());
  session->nodeCache["idea"] = abstractRecord("idea");
  Outcome r = run(open, "idea");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "");
  // The opener gets the path .wumbix/idea under the tree.
  EXPECT_EQ(tools.read("log"), "1\n" + (dir / ".wumbix/idea").string() + "\n");
}

TEST_F(OpenTest, WithoutAnOpenerOnPathNothingHappens) {
  TempDir empty;
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  // PATH holds only an empty folder, so no opener can be found; the line still returns OK, prints
  // nothing and leaves a.txt as it was.
  setenv("PATH", empty.path().c_str(), 1);
  Outcome r = run(open, "a.txt");
  // Put back right after the run, since no PathPrefix restores it here.
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.read("a.txt"), "x");
}

// A working tree with the folder proj, whose doodle bears the layer "proj". Its members:
// inside.txt in the folder, deep.txt and a..b in its subfolder sub, top.txt and the folder notes
// (holding n.md) at the top of the tree, and the abstract idea.
class RebaseTest : public testing::Test, protected CommandRunner {
 protected:
  // proj bears its layer both as the record's flag and as a layer in the graph, and the mask holds
  // base and proj.
  void SetUp() override {
    session->nodeCache = initialCache();
    session->connectome = initialGraph();
    addFolder("proj");
    session->nodeCache.at("proj").layer = true;
    graph().addLayer("proj");
    addFolder("proj/sub");
    addFolder("notes");
    for (const char* path :
         {"proj/inside.txt", "proj/sub/deep.txt", "proj/sub/a..b", "top.txt", "notes/n.md"}) {
      addFile(path);
    }
    session->nodeCache["idea"] = abstractRecord("idea");
    // The three links make six members of proj: inside.txt, deep.txt and a..b already lie inside
    // its folder, top.txt and notes lie outside it, and idea is abstract.
    for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
             {"top.txt", "inside.txt"}, {"deep.txt", "idea"}, {"a..b", "notes"}}) {
      graph().link(a, b, "proj");
    }
    session->layerMask = {BASE, "proj"};
  }

  // Makes the folder in the tree and records it as a folder doodle under its last path component.
  void addFolder(const std::string& path) {
    dir.mkdir(path);
    session->nodeCache[fs::path(path).filename().string()] = fileRecord(path, true);
  }
  // Each file holds its own path as text, so a later read shows which file ended up where.
  void addFile(const std::string& path) {
    dir.write(path, path);
    session->nodeCache[fs::path(path).filename().string()] = fileRecord(path);
  }
  // Throws through at() when the id has no record.
  std::string pathOf(const std::string& id) { return session->nodeCache.at(id).path.string(); }
  Wumbix::Mpg& graph() { return session->connectome; }

  Rebase rebase;
};

// top.txt and notes move into proj, and n.md's record follows its folder even though n.md is no
// member. Files already inside proj, at any depth, keep their paths, and idea keeps its path in
// the state directory.
TEST_F(RebaseTest, MovesOnlyWhatLiesOutsideTheFolderAndRecordsFollow) {
  Outcome r = run(rebase, "proj");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "Rebase success. Recommend refresh and save.\n");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"inside.txt", "proj/inside.txt"}, {"deep.txt", "proj/sub/deep.txt"},
      {"a..b", "proj/sub/a..b"},         {"top.txt", "proj/top.txt"},
      {"notes", "proj/notes"},           {"n.md", "proj/notes/n.md"},
  };
  for (const auto& [id, path] : expected) {
    SCOPED_TRACE(id);
    EXPECT_EQ(pathOf(id), path);
    EXPECT_TRUE(dir.exists(path));
  }
  EXPECT_EQ(dir.read("proj/top.txt"), "top.txt");
  EXPECT_EQ(dir.read("proj/notes/n.md"), "notes/n.md");
  EXPECT_FALSE(dir.exists("top.txt"));
  EXPECT_FALSE(dir.exists("notes"));
  EXPECT_EQ(pathOf("idea"), ".wumbix/idea");
  // The links of proj are now also found in base, such as top.txt with inside.txt.
  EXPECT_TRUE(graph().neighbours("top.txt", BASE).count("inside.txt"));
  EXPECT_TRUE(graph().neighbours("deep.txt", BASE).count("idea"));
  EXPECT_TRUE(display->redrawPending);
}

TEST_F(RebaseTest, AnExistingDestinationIsNeverReplaced) {
  // A file already at the destination makes the move fail with the system's File exists text.
  dir.write("proj/top.txt", "already here");
  Outcome r = run(rebase, "proj");
  EXPECT_EQ(r.code, FAILED);
  EXPECT_NE(r.out.find("Error: could not move \"top.txt\" to \"proj/top.txt\": File exists\n"),
            std::string::npos)
      << r.out;
  // The output ends with the failure reported under the word rebase, from that word on.
  EXPECT_EQ(r.out.substr(r.out.find("rebase:")), "rebase: Failed with error 9\nUnknown error.\n");
  // The existing file is untouched, the source stays where it was and its record is unchanged.
  EXPECT_EQ(dir.read("proj/top.txt"), "already here");
  EXPECT_EQ(dir.read("top.txt"), "top.txt");
  EXPECT_EQ(pathOf("top.txt"), "top.txt");
}

TEST_F(RebaseTest, RefusalsBeforeAnyMove) {
  // A plain file that bears a layer has no folder.
  session->nodeCache.at("top.txt").layer = true;
  graph().addLayer("top.txt");
  // n.md gets a link only in the top.txt layer, so finding it in base would show that links were
  // copied before the refusal.
  graph().link("inside.txt", "n.md", "top.txt");
  struct Case {
    std::string line;
    ResultCode code;
    std::string out;
    std::string err;
  };
  // inside.txt bears no layer and is refused with INVALID_TARGET and a line on stderr; top.txt
  // bears one but is a plain file, which gives NOT_IMPLEMENTED.
  const std::vector<Case> cases = {
      {"", FAILED, "rebase: Argument parsing error 9\nTry 'help'.\nUnknown error.\n", ""},
      {"nosuch", DOODLE_NOT_FOUND,
       "rebase: Argument parsing error 2\nTry 'help'.\n"
       "Doodle not found.\n",
       ""},
      {"inside.txt", INVALID_TARGET,
       "rebase: Argument parsing error 4\nTry 'help'.\n"
       "Unknown error.\n",
       "inside.txt is not a layer and will not be rebased.\n"},
      {"top.txt", NOT_IMPLEMENTED, "rebase: Failed with error 8\nNot implemented.\n", ""},
  };
  // The tree's entries before any case; each refusal must leave them the same.
  const auto before = entriesBelow(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.line + "]");
    // stderr is captured for each case, and only the refusal of inside.txt writes to it.
    testing::internal::CaptureStderr();
    Outcome r = run(rebase, c.line);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(entriesBelow(dir.path()), before);
    EXPECT_FALSE(graph().isInLayer("n.md", BASE));  // nothing projected
  }
}

TEST_F(RebaseTest, AnAbstractLayerDoodleHasNoFolderToMoveInto) {
  // Its path would be the state directory's own folder of that name.
  dir.mkdir(".wumbix/connectome");
  session->nodeCache["connectome"] = abstractRecord("connectome", true);
  graph().addLayer("connectome");
  graph().link("top.txt", "idea", "connectome");
  Outcome r = run(rebase, "connectome");
  EXPECT_EQ(r.code, FAILED);
  EXPECT_EQ(r.out,
            "Error: could not move \"top.txt\" to \".wumbix/connectome/top.txt\": "
            "connectome has no folder\nrebase: Failed with error 9\nUnknown error.\n");
  EXPECT_TRUE(dir.exists("top.txt"));
  EXPECT_FALSE(dir.exists(".wumbix/connectome/top.txt"));
}

TEST_F(RebaseTest, AFolderThatIsASymbolicLinkIsNotMovedThrough) {
  TempDir outside;
  // link in the tree is a symbolic link to a folder outside it, recorded as a folder that bears a
  // layer.
  fs::create_directory_symlink(outside.path(), dir / "link");
  session->nodeCache["link"] = fileRecord("link", true);
  session->nodeCache.at("link").layer = true;
  graph().addLayer("link");
  graph().link("top.txt", "idea", "link");
  Outcome r = run(rebase, "link");
  EXPECT_EQ(r.code, FAILED);
  // Only the first output line is compared, against the error text the path check gives for a
  // symbolic link on the way.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "Error: could not move \"top.txt\" to \"link/top.txt\": " +
                symlinkOnPathError().message() + "\n");
  EXPECT_TRUE(dir.exists("top.txt"));
  // Nothing was moved through the link into the outside folder.
  EXPECT_TRUE(entriesBelow(outside.path()).empty());
}

class CleanTest : public testing::Test, protected CommandRunner {
 protected:
  // a, b and ideas hang from origin in base, ideas bears a layer holding a-b, and origin also
  // links to ideas in meta.
  void SetUp() override {
    session->nodeCache = initialCache();
    session->connectome = initialGraph();
    for (const char* id : {"a", "b", "ideas"}) {
      session->nodeCache[id] = abstractRecord(id);
      session->connectome.link(ORIGIN, id, BASE);
    }
    session->nodeCache.at("ideas").layer = true;
    session->connectome.addLayer("ideas");
    session->connectome.link("a", "b", "ideas");
    session->connectome.link(ORIGIN, "ideas", META);
  }

  Clean clean;
};

TEST_F(CleanTest, AConsistentWorkspaceKeepsEveryLink) {
  // A dump of the graph taken before and compared after: a consistent workspace loses no link.
  const std::string before = dump(session->connectome);
  Outcome r = run(clean, "");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dump(session->connectome), before);
  EXPECT_TRUE(session->nodeCache.at("ideas").layer);
  EXPECT_FALSE(session->nodeCache.at("a").layer);
}

TEST_F(CleanTest, DropsUnlinkedMembersEmptyLayersAndDoodlesWithoutRecords) {
  // ideas loses its only link, so only the bare member a is left in it.
  session->connectome.unlink("a", "b", "ideas");
  session->connectome.layers["ideas"]["a"];  // a member left without links
  // ghost is linked in base and has a layer of its own, but has no record in the cache.
  session->connectome.link(ORIGIN, "ghost", BASE);
  session->connectome.addLayer("ghost");
  session->connectome.link("ghost", "a", "ghost");
  session->nodeCache.at("a").layer = true;  // a stale flag
  // clean drops the layer ideas, now left without links, removes ghost with its layer and link,
  // clears the layer flags on ideas and a, and keeps base and meta.
  ASSERT_EQ(run(clean, "").code, OK);
  EXPECT_FALSE(session->connectome.hasLayer("ideas"));
  EXPECT_FALSE(session->connectome.hasLayer("ghost"));
  EXPECT_FALSE(session->connectome.hasDoodle("ghost"));
  EXPECT_FALSE(session->nodeCache.at("ideas").layer);
  EXPECT_FALSE(session->nodeCache.at("a").layer);
  EXPECT_TRUE(session->nodeCache.at(BASE).layer);
  EXPECT_TRUE(session->connectome.hasLayer(META));
  // Base ends with only origin's links to base, meta, a, b and ideas; ghost's link is gone.
  EXPECT_EQ(
      linksOf(session->connectome, BASE),
      both({{ORIGIN, BASE}, {ORIGIN, META}, {ORIGIN, "a"}, {ORIGIN, "b"}, {ORIGIN, "ideas"}}));
}

TEST(MaintenanceBinaryTest, TheWordsReachTheirCommands) {
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  // o reaches open, which refuses the unknown id. rebase refuses origin as no layer and writes its
  // reason to stderr, and clean prints nothing before the quit question.
  RunResult r = runWumbix(dir.path(), {}, MARKER + "o nosuch\nrebase origin\nclean\n" + "q\nn\n");
  EXPECT_EQ(afterMarker(r.out),
            "open: Argument parsing error 2\nTry 'help'.\nDoodle not found.\n"
            "rebase: Argument parsing error 4\nTry 'help'.\nUnknown error.\n" +
                QUIT_QUESTION);
  EXPECT_EQ(r.err, "origin is not a layer and will not be rebased.\n");
  EXPECT_EQ(r.status, 0);
}

// Entries named like the special doodles are none of them: the refresh neither moves "base" onto
// the folder nor makes a file doodle of it, so rebasing "base" moves no file into that folder.
TEST(MaintenanceBinaryTest, TreeEntriesNamedLikeTheSpecialDoodlesDoNotTakeThemOver) {
  TempDir dir;
  dir.write("origin", "0\n");
  dir.write("base/readme.md", "1\n");
  dir.write("base/meta/m.md", "1\n");
  dir.write("src/main.c", "2\n");
  dir.write("notes.md", "3\n");
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  // Lists the tree without the state directory, so the listings before and after compare only the
  // working files.
  auto treeEntries = [&dir] {
    std::set<std::string> entries = entriesBelow(dir.path());
    std::erase_if(entries, [](const std::string& e) { return e.starts_with(".wumbix"); });
    return entries;
  };
  const std::set<std::string> tree = treeEntries();
  // save runs before the marker, so its output is not compared; after the marker only the rebase's
  // text and the quit question remain.
  RunResult r = runWumbix(dir.path(), {}, "save\n" + MARKER + "rebase base\n" + "q\nn\n");
  EXPECT_EQ(r.out.find(" -> "), std::string::npos) << r.out;  // nothing reported as moved
  const std::string rebase = afterMarker(r.out);
  EXPECT_TRUE(rebase.ends_with(" has no folder\nrebase: Failed with error 9\nUnknown error.\n" +
                               QUIT_QUESTION))
      << rebase;
  EXPECT_EQ(r.status, 0);
  // No entry of the tree moved, appeared or vanished.
  EXPECT_EQ(treeEntries(), tree);
  const std::multiset<std::string> records = linesOf(dir.read(".wumbix/node-cache"));
  // Each special doodle keeps exactly one record at its place in the state directory.
  for (const char* record : {".wumbix/origin,1", ".wumbix/base,3", ".wumbix/meta,3"}) {
    EXPECT_EQ(records.count(record), 1u) << record;
  }
  // None of them has a record of its bare name with the suffix ,0 or ,6.
  for (const char* id : {"origin", "base", "meta"}) {
    EXPECT_EQ(records.count(id + std::string(",0")), 0u) << id;
    EXPECT_EQ(records.count(id + std::string(",6")), 0u) << id;
  }
}

// A folder is a directory doodle in the session that finds it, whether the start finds it or a
// refresh does, new or moved: rebase into its layer moves the member's file into it there, not
// only after a save and a new start. A plain file's layer is still refused.
TEST(MaintenanceBinaryTest, RebaseIntoAFolderFoundInThisSessionMovesTheFileIntoIt) {
  using Change = std::function<void(const TempDir&)>;
  struct Case {
    const char* label;
    Change before;  // the tree before init
    Change away;    // after a session that saved it, before the next one; null: no such session
    Change during;  // while the session runs, before its refresh line; null: no refresh line
    std::string layer;
    std::string moved;  // where a.txt ends up; "" when the rebase is refused
  };
  // An empty function, which tests false, so a case holding it skips that step.
  const Change none;
  const std::vector<Case> cases = {
      {"the first session after init", [](const TempDir& d) { d.mkdir("box"); }, none, none, "box",
       "box/a.txt"},
      {"made while the session runs, found by refresh", [](const TempDir&) {}, none,
       [](const TempDir& d) { d.mkdir("box"); }, "box", "box/a.txt"},
      {"moved while wumbix was away", [](const TempDir& d) { d.mkdir("old/box"); },
       [](const TempDir& d) {
         d.mkdir("new");
         fs::rename(d / "old/box", d / "new/box");
       },
       none, "box", "new/box/a.txt"},
      {"moved while the session runs, found by refresh",
       [](const TempDir& d) { d.mkdir("old/box"); }, none,
       [](const TempDir& d) {
         d.mkdir("new");
         fs::rename(d / "old/box", d / "new/box");
       },
       "box", "new/box/a.txt"},
      {"a plain file found in the first session", [](const TempDir& d) { d.write("notes.txt"); },
       none, none, "notes.txt", ""},
  };
  // For each case: a fresh tree with a.txt, init, an optional saving session followed by the
  // change made while away, then a live session.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    dir.write("a.txt", "a");
    c.before(dir);
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
    if (c.away) {
      // This session is answered y so that it saves before the change made while it is away.
      ASSERT_EQ(runWumbix(dir.path(), {}, "q\ny\n").status, 0);
      c.away(dir);
    }
    PipedSession session(dir.path());
    ASSERT_TRUE(session.started());
    session.send(MARKER);
    // Waiting for the marker's output makes sure the session is reading lines before the tree is
    // changed under it.
    ASSERT_TRUE(session.expect(MARKER_OUT)) << session.out();
    if (c.during) {
      c.during(dir);
      session.send("refresh\n");
    }
    // The layer line makes c.layer current, so link puts a.txt into that layer, and the rebase
    // then has one member outside the folder to move.
    session.send("layer " + c.layer + "\nlink " + c.layer + " a.txt\n" + MARKER + "rebase " +
                 c.layer + "\nq\nn\n");
    EXPECT_EQ(session.finish(), 0);
    const std::string out = session.out();
    // Only the text after the last marker output, which is the rebase's, is examined.
    const std::string rebase = out.substr(out.rfind(MARKER_OUT) + MARKER_OUT.size());
    if (c.moved.empty()) {
      // A plain file's layer is refused with 8, and a.txt keeps its place.
      EXPECT_TRUE(rebase.starts_with("rebase: Failed with error 8\nNot implemented.\n")) << rebase;
      EXPECT_EQ(dir.read("a.txt"), "a");
    } else {
      EXPECT_TRUE(rebase.starts_with("Rebase success. Recommend refresh and save.\n")) << rebase;
      EXPECT_FALSE(dir.exists("a.txt"));
      EXPECT_EQ(dir.read(c.moved), "a");
    }
    EXPECT_EQ(session.err(), "");
  }
}

// A tracked path that changes kind while the session runs is, after a refresh, what a restart
// would find there: a file's layer whose file became a folder rebases into it, and a folder's
// whose folder became a file is refused before anything moves.
TEST(MaintenanceBinaryTest, RebaseAfterARefreshTakesTheKindTheLayersPathHasNow) {
  struct Case {
    const char* label;
    bool folderAtStart;  // k is a folder at the start and a file after; else the other way round
  };
  for (const Case& c :
       {Case{"a file replaced by a folder", false}, Case{"a folder replaced by a file", true}}) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    dir.write("a.txt", "a");
    dir.write("sub/b.txt", "b");
    if (c.folderAtStart) {
      dir.mkdir("k");
    } else {
      dir.write("k", "k");
    }
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
    PipedSession session(dir.path());
    ASSERT_TRUE(session.started());
    // k is made a layer and made current, and a.txt and b.txt become its members while k still has
    // the kind it started with.
    session.send("layer k\nlink k a.txt\nlink k b.txt\n" + MARKER);
    ASSERT_TRUE(session.expect(MARKER_OUT)) << session.out();
    // k changes kind between the layer lines and the refresh.
    fs::remove(dir / "k");
    if (c.folderAtStart) {
      dir.write("k", "k");
    } else {
      dir.mkdir("k");
    }
    session.send("refresh\n" + MARKER + "rebase k\nq\nn\n");
    EXPECT_EQ(session.finish(), 0);
    const std::string out = session.out();
    const std::string rebase = out.substr(out.rfind(MARKER_OUT) + MARKER_OUT.size());
    if (c.folderAtStart) {
      // The whole tail is compared: the refusal prints nothing more before the quit question, and
      // every file stays where it was.
      EXPECT_EQ(rebase, "rebase: Failed with error 8\nNot implemented.\n" + QUIT_QUESTION);
      EXPECT_EQ(dir.read("a.txt"), "a");
      EXPECT_EQ(dir.read("sub/b.txt"), "b");
      EXPECT_EQ(dir.read("k"), "k");
    } else {
      // The view is drawn again after it, under the working directory's path.
      EXPECT_TRUE(rebase.starts_with("Rebase success. Recommend refresh and save.\n")) << rebase;
      EXPECT_FALSE(dir.exists("a.txt"));
      // b.txt leaves sub as well and lands directly in k, not in a subfolder of it.
      EXPECT_FALSE(dir.exists("sub/b.txt"));
      EXPECT_EQ(dir.read("k/a.txt"), "a");
      EXPECT_EQ(dir.read("k/b.txt"), "b");
    }
    EXPECT_EQ(session.err(), "");
  }
}

}  // namespace
