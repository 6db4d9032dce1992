// "save", "quit", "refresh" and the refresh report: in-process where the session's time matters,
// end to end for what the user sees and what lands on disk.
#include "cli/commands/persistence.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/repl_session.h"
#include "core/connectome_file.h"
#include "core/mpg.h"
#include "core/node_cache_file.h"
#include "core/state_commit.h"
#include "core/workspace.h"
#include "tests/support/binary_runner.h"
#include "tests/support/command_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/piped_session.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The node cache's records, without the header line and its time bytes.
std::multiset<std::string> recordsOf(const TempDir& dir) {
  std::string text = dir.read(NODE_CACHE_PATH);
  return text.size() < 21 ? std::multiset<std::string>{"(no header)"} : linesOf(text.substr(21));
}

// Every layer file of the workspace but "base" and "meta", which each start-up rebuilds, as the
// program reads them.
SortedLayers layersOf(const TempDir& dir) {
  Wumbix::Mpg graph;
  if (readConnectome(graph, dir.path(), {BASE, META}) != OK) return {{"(no connectome)", {}}};
  SortedLayers layers = ordered(graph);
  layers.erase(BASE);
  layers.erase(META);
  return layers;
}

// Reads the session's node cache as the REPL start does, remembering the file it read.
ResultCode loadNodeCache(ReplSession& session) {
  std::string version;
  FileIdentity read;
  ResultCode r = readNodeCache(session.nodeCache, session.workingDirectory, session.cacheTime,
                               version, nullptr, DirectoryFlags::LOOK_UP, nullptr, &read);
  if (r == OK) session.stateSeen = read;
  return r;
}

TEST(PersistenceTest, SaveWritesTheSessionsCacheTimeUntilARefreshMovesIt) {
  CommandRunner runner;
  const TempDir& dir = runner.dir;
  ASSERT_EQ(initWorkspace(dir.path()), OK);
  const std::shared_ptr<ReplSession>& session = runner.session;
  ASSERT_EQ(loadNodeCache(*session), OK);
  session->cacheTime = fs::file_time_type(std::chrono::seconds(1700000000));
  const std::string loaded = encodeCacheTime(session->cacheTime);

  Outcome first = CommandRunner::capture(saveState);
  std::string afterFirst = dir.read(NODE_CACHE_PATH).substr(4, 16);
  Outcome second = CommandRunner::capture(saveState);
  std::string afterSecond = dir.read(NODE_CACHE_PATH).substr(4, 16);
  Refresh refresh;
  Outcome refreshed = runner.run(refresh, "");
  Outcome third = CommandRunner::capture(saveState);

  EXPECT_EQ(first.code, OK);
  EXPECT_EQ(second.code, OK);
  EXPECT_EQ(refreshed.code, OK);
  EXPECT_EQ(third.code, OK);
  EXPECT_EQ(afterFirst, loaded);
  EXPECT_EQ(afterSecond, loaded);
  EXPECT_NE(session->cacheTime, fs::file_time_type(std::chrono::seconds(1700000000)));
  EXPECT_EQ(dir.read(NODE_CACHE_PATH).substr(4, 16), encodeCacheTime(session->cacheTime));
  EXPECT_EQ(first.out + second.out + refreshed.out + third.out,
            SAVED + SAVED + REFRESHING + REFRESHED + SAVED);
}

TEST(PersistenceTest, ARefreshListsWhatWasWrittenSinceTheLastRefreshSavedOrNot) {
  struct Case {
    const char* label;
    bool saveFirst;
    std::string out;
  };
  // What a save writes is no refresh: a file written after the last refresh is listed by the next
  // one, whether a save came in between or not.
  const std::vector<Case> cases = {
      {"no save", false,
       REFRESHING + "\nThe following doodles have been modified:\na.txt \n" + REFRESHED},
      {"saved since", true,
       SAVED + REFRESHING + "\nThe following doodles have been modified:\na.txt \n" + REFRESHED},
  };
  for (const Case& c : cases) {
    CommandRunner runner;
    const TempDir& dir = runner.dir;
    ASSERT_EQ(initWorkspace(dir.path()), OK);
    dir.write("a.txt");
    dir.write("b.txt");
    const std::shared_ptr<ReplSession>& session = runner.session;
    ASSERT_EQ(loadNodeCache(*session), OK);
    Refresh refresh;
    ASSERT_EQ(runner.run(refresh, "").code, OK);  // tracks both
    const fs::file_time_type lastRefresh = fs::file_time_type::clock::now() - std::chrono::hours(1);
    session->cacheTime = lastRefresh;
    fs::last_write_time(dir / "a.txt", lastRefresh + std::chrono::seconds(1));
    fs::last_write_time(dir / "b.txt", lastRefresh - std::chrono::seconds(1));

    std::string out;
    if (c.saveFirst) out += CommandRunner::capture(saveState).out;
    Outcome refreshed = runner.run(refresh, "");
    EXPECT_EQ(refreshed.code, OK) << c.label;
    EXPECT_EQ(out + refreshed.out, c.out) << c.label;
  }
}

class PersistenceBinaryTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0); }
  TempDir dir;
};

TEST_F(PersistenceBinaryTest, QuitSavesForAnEmptyAnswerYOrCapitalYOnly) {
  struct Case {
    std::string answer;  // what follows the quit line; "(end)" for the end of input
    bool saves;
  };
  const std::vector<Case> cases = {
      {"\n", true},   {"y\n", true},    {"Y\n", true},   {"(end)", true}, {"n\n", false},
      {"N\n", false}, {"yes\n", false}, {" y\n", false}, {"y \n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TempDir fresh;
    ASSERT_EQ(runWumbix(fresh.path(), {"init"}).status, 0);
    std::string answer = c.answer == "(end)" ? "" : c.answer;
    RunResult r = runWumbix(fresh.path(), {}, "new idea\n" + MARKER + "q\n" + answer);
    EXPECT_EQ(afterMarker(r.out), QUIT_QUESTION + (c.saves ? SAVED : ""));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(recordsOf(fresh).count(".wumbix/idea,1"), c.saves ? 1u : 0u);
  }
}

TEST_F(PersistenceBinaryTest, SavedDoodlesAndLinksLoadAgainUnchanged) {
  dir.write("notes.txt", "n");
  dir.write("docs/plan.md", "p");
  RunResult first = runWumbix(dir.path(), {},
                              "layer ideas\nnew plan\nlink plan notes.txt\nlink plan plan.md\n"
                              "save\nq\nn\n");
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(recordsOf(dir).count(".wumbix/ideas,3"), 1u);
  EXPECT_EQ(recordsOf(dir).count(".wumbix/plan,1"), 1u);
  const SortedLayer ideas = {
      {"plan", {"notes.txt", "plan.md"}}, {"notes.txt", {"plan"}}, {"plan.md", {"plan"}}};
  EXPECT_EQ(print({{"ideas", layersOf(dir)["ideas"]}}), print({{"ideas", ideas}}));

  // The next start-up settles the directory flags; from then on a load and a save change nothing.
  ASSERT_EQ(runWumbix(dir.path(), {}, "save\nq\nn\n").status, 0);
  auto records = recordsOf(dir);
  auto layers = layersOf(dir);
  RunResult again = runWumbix(dir.path(), {}, "save\nq\nn\n");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(recordsOf(dir), records);
  EXPECT_EQ(print(layersOf(dir)), print(layers));
  EXPECT_EQ(layers["ideas"].at("plan"), (std::set<std::string>{"notes.txt", "plan.md"}));
}

TEST_F(PersistenceBinaryTest, TheStartUpSavesEveryDirectoryFlagAsTheTreeHasIt) {
  dir.write("d/f.txt");
  dir.write(".h/sub/x");
  fs::create_directory_symlink("d", dir / "lnd");
  // Flags in the file that are stale, and records the walk lists, follows a link to or never sees.
  std::string header = dir.read(NODE_CACHE_PATH).substr(0, 21);
  dir.write(NODE_CACHE_PATH, header +
                                 ".wumbix/origin,1\n.wumbix/base,3\n.wumbix/meta,3\nd,0\n"
                                 "d/f.txt,4\nlnd,0\n.h/sub,0\n.h/sub/x,4\n");
  RunResult r = runWumbix(dir.path(), {}, "save\nq\nn\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(recordsOf(dir),
            (std::multiset<std::string>{".wumbix/origin,1", ".wumbix/base,3", ".wumbix/meta,3",
                                        "d,4", "d/f.txt,0", "lnd,4", ".h/sub,4", ".h/sub/x,0"}));
}

TEST_F(PersistenceBinaryTest, ANodeCacheLargeEnoughToGrowTheHeapAheadLoadsAndSavesUnchanged) {
  std::string header = dir.read(NODE_CACHE_PATH).substr(0, 21);
  std::string records = ".wumbix/origin,1\n.wumbix/base,3\n.wumbix/meta,3\n";
  for (int i = 0; i < 12000; ++i) records += ".wumbix/idea-" + std::to_string(i) + ",1\n";
  dir.write(NODE_CACHE_PATH, header + records);
  std::multiset<std::string> written = recordsOf(dir);
  RunResult r = runWumbix(dir.path(), {}, "save\nq\nn\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(recordsOf(dir), written);
}

TEST_F(PersistenceBinaryTest, RefreshReportsEachFindingAsTheStartUpRunsIt) {
  const std::string name = "say \"hi\\\".txt";  // quotes and a backslash, quoted on output
  const std::string quoted = "\"say \\\"hi\\\\\\\".txt\"";
  dir.write(name, "x");
  RunResult untracked = runWumbix(dir.path(), {}, "q\n\n");
  EXPECT_EQ(untracked.out.substr(0, untracked.out.find(BLANKING) + BLANKING.size()),
            LOADING + REFRESHING + "\nThe following files were added as untracked doodles:\n" +
                name + " @ " + quoted + "\n" + REFRESHED + BLANKING);

  // Written after the save that recorded it, so it counts as modified.
  const fs::file_time_type saved = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(dir / NODE_CACHE_PATH, saved);
  fs::last_write_time(dir / name, saved + std::chrono::seconds(1));
  RunResult present = runWumbix(dir.path(), {}, "q\n\n");
  EXPECT_EQ(present.out.substr(0, present.out.find(BLANKING) + BLANKING.size()),
            LOADING + REFRESHING + "\nThe following doodles have been modified:\n" + name + " \n" +
                REFRESHED + BLANKING);

  dir.mkdir("d");
  fs::rename(dir / name, dir / "d" / name);
  RunResult moved = runWumbix(dir.path(), {}, "q\n\n");
  EXPECT_EQ(moved.out.substr(0, moved.out.find(BLANKING) + BLANKING.size()),
            LOADING + REFRESHING + "\nThe following doodles have updated paths:\n" + name +
                " -> \"d/say \\\"hi\\\\\\\".txt\"\n" +
                "\nThe following files were added as untracked doodles:\nd @ \"d\"\n" + REFRESHED +
                BLANKING);
}

TEST_F(PersistenceBinaryTest, TheStartListsOnlyWhatWasWrittenSinceTheSaveAndARefreshThenNothing) {
  using namespace std::chrono_literals;
  for (const char* path : {"touched.txt", "same-second.txt", "quiet.txt", "d/inner.txt"}) {
    dir.write(path);
  }
  ASSERT_EQ(runWumbix(dir.path(), {}, "q\n\n").status, 0);  // tracks them all, and saves
  // The save within a second's fraction, so that a time cut to whole seconds would list the file
  // written just before it, or miss the one written just after.
  const fs::file_time_type saved = std::chrono::file_clock::from_sys(
      std::chrono::sys_time<std::chrono::nanoseconds>(1700000000s + 500ms));
  fs::last_write_time(dir / NODE_CACHE_PATH, saved);
  fs::last_write_time(dir / "touched.txt", saved + 200ms);
  fs::last_write_time(dir / "same-second.txt", saved - 300ms);
  for (const char* path : {"quiet.txt", "d/inner.txt", "d"}) {
    fs::last_write_time(dir / path, saved - 100s);
  }

  RunResult r = runWumbix(dir.path(), {}, MARKER + "refresh\nq\nn\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.substr(0, r.out.find(BLANKING) + BLANKING.size()),
            LOADING + REFRESHING + "\nThe following doodles have been modified:\ntouched.txt \n" +
                REFRESHED + BLANKING);
  EXPECT_EQ(afterMarker(r.out), REFRESHING + REFRESHED + QUIT_QUESTION);
}

// A session refreshes, a file is written from elsewhere, then the session saves: the file's write
// lies after the header's time (that refresh) and before the node-cache file's own (the save).
TEST_F(PersistenceBinaryTest, TheStartListsWhatWasWrittenSinceTheSavingSessionsLastRefresh) {
  using namespace std::chrono_literals;
  for (const char* path : {"a.md", "b.md"}) dir.write(path);
  ASSERT_EQ(runWumbix(dir.path(), {}, "q\n\n").status, 0);  // tracks both, and saves
  const std::string records = dir.read(NODE_CACHE_PATH).substr(21);
  const fs::file_time_type refreshed = fs::file_time_type::clock::now() - 1h;
  struct Case {
    std::string label;
    std::string header;
    fs::file_time_type saved;  // the node-cache file's own time
    fs::file_time_type aWritten;
  };
  const std::string stamped = "0.0," + encodeCacheTime(refreshed) + "\n";
  const std::vector<Case> cases = {
      {"between the refresh and the save", stamped, refreshed + 10min, refreshed + 5min},
      // The file system's coarse clock can stamp a write just after the refresh before it.
      {"within the clock's allowance of the refresh", stamped, refreshed + 10min, refreshed - 1ms},
      // A damaged header, or another machine's clock, hides nothing written since the save.
      {"after a save older than the header's time", stamped, refreshed - 10min, refreshed - 5min},
      {"after the save, with no time in the header", "0.0\n", refreshed, refreshed + 5min},
  };
  for (const Case& c : cases) {
    dir.write(NODE_CACHE_PATH, c.header + records);
    fs::last_write_time(dir / NODE_CACHE_PATH, c.saved);
    fs::last_write_time(dir / "a.md", c.aWritten);
    fs::last_write_time(dir / "b.md", std::min(c.saved, refreshed) - 1s);
    RunResult r = runWumbix(dir.path(), {}, "q\nn\n");
    EXPECT_EQ(r.status, 0) << c.label;
    EXPECT_EQ(r.out.substr(0, r.out.find(BLANKING) + BLANKING.size()),
              LOADING + REFRESHING + "\nThe following doodles have been modified:\na.md \n" +
                  REFRESHED + BLANKING)
        << c.label;
  }
}

TEST_F(PersistenceBinaryTest, ARefreshThatFindsNothingPrintsOnlyItsProgress) {
  RunResult r = runWumbix(dir.path(), {}, MARKER + "refresh\nrefresh extra words\nq\nn\n");
  EXPECT_EQ(
      r.out.substr(0, LOADING.size() + REFRESHING.size() + REFRESHED.size() + BLANKING.size()),
      LOADING + REFRESHING + REFRESHED + BLANKING);
  // A refresh asks for no redraw, so nothing comes between the two.
  EXPECT_EQ(afterMarker(r.out), REFRESHING + REFRESHED + REFRESHING + REFRESHED + QUIT_QUESTION);
}

TEST_F(PersistenceBinaryTest, ADirectoryTooDeepToScanIsReportedOnceARefresh) {
  const std::string deepest = dir.mkdirDeep("deep", PATH_MAX + 500, "leaf.txt");
  // The first directory on the way down whose path is too long to open.
  std::size_t cut = deepest.find('/', PATH_MAX);
  const std::string top = deepest.substr(0, cut);
  const std::string line = "\nNot scanned, path too long: \"" + top + "\"\n";
  RunResult r = runWumbix(dir.path(), {}, "refresh\nq\nn\n");
  EXPECT_EQ(r.status, 0);
  // Once at start-up, once for the refresh line.
  std::size_t first = r.out.find(line);
  ASSERT_NE(first, std::string::npos) << r.out.substr(0, 200);
  std::size_t second = r.out.find(line, first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(r.out.find(line, second + 1), std::string::npos);
}

TEST_F(PersistenceBinaryTest, TheMissingFilesAnswerDecidesWhatBecomesOfTheDoodle) {
  const std::string menu =
      "\rThe following doodles have missing files:\na.txt "
      "\n1 Do nothing.\n2 Remove file references but keep the doodles.\n3 Unlink and delete "
      "doodles with missing files. (preserves layers)\nHow do you want to handle missing files? "
      "Does nothing by default. [1]/2/3 ";
  struct Case {
    std::string answer;  // "(end)" for the end of input
    std::string record;  // a.txt's node-cache line after the save; "" when it is gone
    bool linked;         // a.txt keeps its link in "ideas"
  };
  const std::vector<Case> cases = {
      {"1", "a.txt,0", true},     {"2", ".wumbix/a.txt,1", true}, {"3", "", false},
      {"2 ", "a.txt,0", true},    {"02", "a.txt,0", true},        {"", "a.txt,0", true},
      {"(end)", "a.txt,0", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    TempDir tree;
    tree.write("a.txt", "a");
    ASSERT_EQ(runWumbix(tree.path(), {"init"}).status, 0);
    ASSERT_EQ(runWumbix(tree.path(), {}, "layer ideas\nnew plan\nlink a.txt plan\nq\n\n").status,
              0);
    fs::remove(tree / "a.txt");
    std::string input = c.answer == "(end)" ? "" : c.answer + "\nq\n\n";
    RunResult r = runWumbix(tree.path(), {}, input);
    EXPECT_EQ(r.out.substr(0, r.out.find(BLANKING) + BLANKING.size()),
              LOADING + REFRESHING + menu + REFRESHED + BLANKING);
    EXPECT_EQ(r.status, 0);
    auto records = recordsOf(tree);
    EXPECT_EQ(records.count("a.txt,0") + records.count(".wumbix/a.txt,1"),
              c.record.empty() ? 0u : 1u);
    if (!c.record.empty()) {
      EXPECT_EQ(records.count(c.record), 1u);
    }
    EXPECT_EQ(layersOf(tree)["ideas"]["plan"].count("a.txt"), c.linked ? 1u : 0u);
  }
}

// A disk that fills up while the save writes its node cache, after every layer file went well.
// Files and a folder taken out of the tree and put back while the missing-files question waits
// (a branch switched back, a sync that finished): answer 3 deletes the doodles of what is still
// missing, and nothing on disk. Hidden names are out of the walk's sight, so to the refresh the
// entries moved there are gone.
TEST_F(PersistenceBinaryTest, AnswerThreeDeletesTheDoodlesOfWhatIsStillMissingAndNoFile) {
  TempDir tree;
  for (const char* path : {"a.txt", "b.txt", "box/f1.txt", "box/f2.txt", "keep.txt"}) {
    tree.write(path, path);
  }
  ASSERT_EQ(runWumbix(tree.path(), {"init"}).status, 0);
  ASSERT_EQ(runWumbix(tree.path(), {},
                      "layer ideas\nnew plan\nlink a.txt plan\nlink b.txt plan\nlink box plan\n"
                      "link f1.txt plan\nq\ny\n")
                .status,
            0);
  fs::rename(tree / "a.txt", tree / ".a.away");
  fs::rename(tree / "box", tree / ".box.away");
  fs::remove(tree / "b.txt");

  PipedSession session(tree.path());
  ASSERT_TRUE(session.started());
  const std::string header = "\rThe following doodles have missing files:\n";
  const std::string menu =
      "\n1 Do nothing.\n2 Remove file references but keep the doodles.\n3 "
      "Unlink and delete doodles with missing files. (preserves layers)\nHow "
      "do you want to handle missing files? Does nothing by default. [1]/2/3 ";
  ASSERT_TRUE(session.expect(menu)) << session.out();
  fs::rename(tree / ".a.away", tree / "a.txt");
  fs::rename(tree / ".box.away", tree / "box");
  auto userEntries = [&tree] {
    std::map<std::string, std::string> entries = contentsBelow(tree.path());
    std::erase_if(entries, [](const auto& entry) { return entry.first.starts_with(".wumbix"); });
    return entries;
  };
  const std::map<std::string, std::string> entries = userEntries();
  session.send("3\nq\ny\n");
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(session.err(), "");

  // The question as before, listing all five in whatever order.
  const std::string& out = session.out();
  const std::size_t listed = out.find(header);
  ASSERT_NE(listed, std::string::npos) << out;
  const std::size_t ids = listed + header.size();
  std::set<std::string> missing;
  std::istringstream words(out.substr(ids, out.find(menu, ids) - ids));
  for (std::string id; words >> id;) missing.insert(id);
  EXPECT_EQ(missing, (std::set<std::string>{"a.txt", "b.txt", "box", "f1.txt", "f2.txt"}));

  EXPECT_EQ(userEntries(), entries);
  std::set<std::string> recorded;
  for (const std::string& record : recordsOf(tree))
    recorded.insert(record.substr(0, record.rfind(',')));
  EXPECT_EQ(recorded, (std::set<std::string>{".wumbix/origin", ".wumbix/base", ".wumbix/meta",
                                             ".wumbix/ideas", ".wumbix/plan", "a.txt", "box",
                                             "box/f1.txt", "box/f2.txt", "keep.txt"}));
  EXPECT_EQ(layersOf(tree)["ideas"]["plan"], (std::set<std::string>{"a.txt", "box", "f1.txt"}));

  // They are not missing any more: the next start asks nothing.
  RunResult next = runWumbix(tree.path(), {}, "q\nn\n");
  EXPECT_EQ(next.out.find(header), std::string::npos) << next.out;
}

TEST_F(PersistenceBinaryTest, ASaveThatCannotWriteChangesNothingOnDiskAndKeepsTheRepl) {
  // Long paths make the node cache far larger than any layer file, which name only ids.
  const std::string deep = "a-directory-with-a-long-name/and-another-one-below-it/";
  for (int i = 0; i < 100; ++i) dir.write(deep + "file-" + std::to_string(i) + ".txt", "f");
  ASSERT_EQ(runWumbix(dir.path(), {}, "new plan\nq\n\n").status, 0);
  std::size_t largestLayer = 0;
  for (const auto& entry : fs::directory_iterator(dir / CONNECTOME_DIR)) {
    largestLayer = std::max<std::size_t>(largestLayer, fs::file_size(entry.path()));
  }
  const std::size_t cacheSize = fs::file_size(dir / NODE_CACHE_PATH);
  ASSERT_LT(largestLayer + 1000, cacheSize);
  const std::set<std::string> entries = entriesBelow(dir / STATE_DIR);
  const std::string cache = dir.read(NODE_CACHE_PATH);
  const std::string base = dir.read(CONNECTOME_DIR / "base");

  const std::string failed =
      "\rSaving Wumbix...  \r\r                \rError: could not save the workspace: File too "
      "large\n";
  RunResult r =
      runWumbix(dir.path(), {}, "layer ideas\nnew x1\nlink x1 plan\n" + MARKER + "save\nq\n\n",
                largestLayer + 500);
  // The end of input quits once more; with the save still failing the REPL ends with 9.
  EXPECT_EQ(afterMarker(r.out), failed + "save: Failed with error 9\n" + QUIT_QUESTION + failed +
                                    "quit: Failed with error 9\n" + QUIT_QUESTION + failed +
                                    "quit: Failed with error 9\n");
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(dir.read(NODE_CACHE_PATH), cache);
  EXPECT_EQ(dir.read(CONNECTOME_DIR / "base"), base);
  EXPECT_FALSE(dir.exists(CONNECTOME_DIR / "ideas"));
  EXPECT_EQ(entriesBelow(dir / STATE_DIR), entries) << "no leftovers beside the state";

  RunResult again = runWumbix(dir.path(), {}, "q\nn\n");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
}

// A directory its user can't list can't be removed. Once both new files are in place the save has
// happened: what it could not clear is a warning, never a reason for a later start or save to
// refuse.
TEST_F(PersistenceBinaryTest, ASaveThatCannotClearTheOldConnectomeIsSavedWithAWarning) {
  if (!canRunUnprivileged()) GTEST_SKIP() << "no user here that file modes apply to";
  ASSERT_EQ(runWumbix(dir.path(), {}, "q\ny\n").status, 0);
  const fs::path locked = dir / CONNECTOME_DIR / "locked";
  fs::create_directory(locked);
  fs::permissions(locked, fs::perms::none);
  handOverToUnprivileged(dir.path());
  const std::string warned =
      SAVED + "Warning: could not remove \".wumbix/connectome.old\": Permission denied\n";

  RunResult r = runWumbixUnprivileged(dir.path(), {}, "new x\n" + MARKER + "save\nq\nn\n");
  EXPECT_EQ(afterMarker(r.out), warned + QUIT_QUESTION);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(recordsOf(dir).count(".wumbix/x,1"), 1u);
  EXPECT_FALSE(dir.exists(COMMIT_MARKER_PATH));

  RunResult again = runWumbixUnprivileged(dir.path(), {}, "new y\n" + MARKER + "q\n\n");
  EXPECT_EQ(afterMarker(again.out), QUIT_QUESTION + warned);
  EXPECT_EQ(again.err, "");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(recordsOf(dir).count(".wumbix/x,1"), 1u);
  EXPECT_EQ(recordsOf(dir).count(".wumbix/y,1"), 1u);

  // Nor can a second one in the live connectome: the old state joins the leftover.
  const fs::path second = dir / CONNECTOME_DIR / "second";
  fs::create_directory(second);
  fs::permissions(second, fs::perms::none);
  handOverToUnprivileged(dir.path());
  RunResult third = runWumbixUnprivileged(dir.path(), {}, "new z\n" + MARKER + "save\nq\nn\n");
  EXPECT_EQ(afterMarker(third.out), warned + QUIT_QUESTION);
  EXPECT_EQ(third.err, "");
  EXPECT_EQ(third.status, 0);
  EXPECT_EQ(recordsOf(dir).count(".wumbix/z,1"), 1u);
  EXPECT_TRUE(dir.exists(CONNECTOME_DIR / "meta"));
  EXPECT_FALSE(dir.exists(COMMIT_MARKER_PATH));
  RunResult start = runWumbixUnprivileged(dir.path(), {}, "q\nn\n");
  EXPECT_EQ(start.err, "");
  EXPECT_EQ(start.status, 0);

  // Once its user can remove it, the next save does.
  for (const auto& entry : fs::recursive_directory_iterator(dir / OLD_CONNECTOME_DIR)) {
    if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_all);
  }
  RunResult cleared = runWumbixUnprivileged(dir.path(), {}, MARKER + "save\nq\nn\n");
  EXPECT_EQ(afterMarker(cleared.out), SAVED + QUIT_QUESTION);
  EXPECT_FALSE(dir.exists(OLD_CONNECTOME_DIR));
  EXPECT_FALSE(dir.exists(COMMIT_MARKER_PATH));
}

// Only the marker's name appearing commits a save: with an earlier one that can't be removed still
// there, a save could not commit, and one cut short would pass for committed at the next start.
TEST_F(PersistenceBinaryTest, AMarkerThatCannotBeRemovedFailsTheSaveBeforeItWritesAnything) {
  ASSERT_EQ(runWumbix(dir.path(), {}, "q\ny\n").status, 0);
  const fs::path locked = dir / COMMIT_MARKER_PATH / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::none);
  handOverToUnprivileged(dir.path());
  const std::string cache = dir.read(NODE_CACHE_PATH);

  RunResult r = runWumbixUnprivileged(dir.path(), {}, "new x\n" + MARKER + "save\nq\nn\n");
  const std::string out = afterMarker(r.out);
  EXPECT_NE(out.find("Error: could not save the workspace: \".wumbix/save-commit\": Permission "
                     "denied\nsave: Failed with error 9\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("Wumbix Saved"), std::string::npos) << out;
  EXPECT_EQ(dir.read(NODE_CACHE_PATH), cache);
  EXPECT_FALSE(dir.exists(FRESH_CONNECTOME_DIR));
  EXPECT_FALSE(dir.exists(FRESH_NODE_CACHE_PATH));
  fs::permissions(locked, fs::perms::owner_all);
}

// A state directory this user can search but not write (made by another user, say): the start
// opens it, and a save is refused naming it before the reason, and writes nothing.
TEST_F(PersistenceBinaryTest, ASaveInAStateDirectoryThisUserCantWriteNamesIt) {
  if (!canRunUnprivileged()) GTEST_SKIP() << "no user here that file modes apply to";
  ASSERT_EQ(runWumbix(dir.path(), {}, "new kept\nq\ny\n").status, 0);
  const std::string refused =
      "\rSaving Wumbix...  \r\r                \rError: could not save the workspace: "
      "\".wumbix\": Permission denied\n";
  for (fs::perms mode : {fs::perms(0500), fs::perms(0100)}) {
    SCOPED_TRACE(static_cast<int>(mode));
    handOverToUnprivileged(dir.path());
    const std::map<std::string, std::string> state = contentsBelow(dir / STATE_DIR);
    fs::permissions(dir / STATE_DIR, mode);
    RunResult r = runWumbixUnprivileged(dir.path(), {}, "new x\n" + MARKER + "save\nq\nn\n");
    fs::permissions(dir / STATE_DIR, fs::perms(0755));
    EXPECT_EQ(afterMarker(r.out), refused + "save: Failed with error 9\n" + QUIT_QUESTION);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(contentsBelow(dir / STATE_DIR), state);
  }
}

TEST_F(PersistenceBinaryTest, ImportAndExportRefuseWhateverFollows) {
  RunResult r = runWumbix(dir.path(), {}, MARKER + "import x\n--import\nexport a b\nq\nn\n");
  EXPECT_EQ(afterMarker(r.out), "import: Argument parsing error 8\nTry 'help'.\n" + MARKER_OUT +
                                    "export: Argument parsing error 8\nTry 'help'.\n" +
                                    QUIT_QUESTION);
}

// Everything below the state directory but the history, which the session writes at its end.
std::map<std::string, std::string> savedStateOf(const fs::path& stateDir) {
  std::map<std::string, std::string> entries = contentsBelow(stateDir);
  std::erase_if(entries,
                [](const auto& entry) { return entry.first.rfind("history.txt", 0) == 0; });
  return entries;
}

// The saved state changes under a running REPL, from its "editor": the REPL's later save and its
// quit are refused and write nothing, so what the other saved or put there stays.
TEST_F(PersistenceBinaryTest, ASaveOverAStateThisSessionDidNotReadIsRefusedAndWritesNothing) {
  struct Case {
    const char* name;
    std::string change;  // shell commands run in the working directory
  };
  TempDir tools;
  const std::string second = "printf 'layer B\\nsave\\nq\\nn\\n' | " + shellQuoted(wumbixBinary()) +
                             " >" + shellQuoted((tools / "second.out").string()) + " 2>&1";
  const std::vector<Case> cases = {
      {"a second wumbix once the lock was removed", "rm .wumbix/lock && " + second},
      {"a node cache put back from a backup",
       "cp " + shellQuoted((tools / "backup").string()) +
           " .wumbix/copy && mv .wumbix/copy .wumbix/node-cache"},
      {"the node cache removed", "rm .wumbix/node-cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tree;
    ASSERT_EQ(runWumbix(tree.path(), {"init"}).status, 0);
    ASSERT_EQ(runWumbix(tree.path(), {}, "layer ideas\nnew plan\nq\ny\n").status, 0);
    fs::copy_file(tree / NODE_CACHE_PATH, tools / "backup", fs::copy_options::overwrite_existing);
    const fs::path snapshot = tools / "snapshot";
    fs::remove_all(snapshot);
    tools.write("editor", "#!/bin/sh\n" + c.change + " && cp -a .wumbix " +
                              shellQuoted(snapshot.string()) + "\n");
    fs::permissions(tools / "editor", fs::perms::owner_all);
    const std::string editor = shellQuoted((tools / "editor").string());
    RunResult r = runWumbixPrepared(tree.path(), {},
                                    "text notes.md\nlayer A\n" + MARKER + "save\nq\ny\nq\nn\n",
                                    [&editor] { setenv("EDITOR", editor.c_str(), 1); });
    EXPECT_EQ(afterMarker(r.out), REFUSED_SAVE + "save: Failed with error 9\n" + QUIT_QUESTION +
                                      REFUSED_SAVE + "quit: Failed with error 9\n" + QUIT_QUESTION);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    ASSERT_TRUE(fs::exists(snapshot)) << r.out;
    EXPECT_EQ(savedStateOf(tree / STATE_DIR), savedStateOf(snapshot));
    EXPECT_FALSE(tree.exists(CONNECTOME_DIR / "A"));
  }
  EXPECT_NE(tools.read("second.out").find("\rWumbix Saved\n"), std::string::npos)
      << tools.read("second.out");
}

// Saves, refreshes and the settling of a leftover save are the session's own doing: none of
// them makes a later save of that session, or of the next one, refuse.
TEST_F(PersistenceBinaryTest, ASessionsOwnSavesAndTheNextSessionsAllGoAhead) {
  const std::string saveAndRefresh = "new a\nsave\nrefresh\nnew b\nsave\nrefresh\nsave\nq\ny\n";
  RunResult first = runWumbix(dir.path(), {}, saveAndRefresh);
  RunResult second = runWumbix(dir.path(), {}, "new c\nsave\nq\ny\n");

  // A save that was killed once it had committed, which the next start finishes.
  fs::copy(dir / CONNECTOME_DIR, dir / FRESH_CONNECTOME_DIR);
  dir.write(FRESH_CONNECTOME_DIR / "later", "c,origin\norigin,c\n");
  dir.write(FRESH_NODE_CACHE_PATH, dir.read(NODE_CACHE_PATH) + ".wumbix/later,1\n");
  dir.write(COMMIT_MARKER_PATH);
  RunResult third = runWumbix(dir.path(), {}, "new d\nsave\nq\ny\n");

  for (const auto& [run, saves] : {std::pair{&first, 4u}, {&second, 2u}, {&third, 2u}}) {
    std::string out = run->out;
    for (char& c : out) c = c == '\r' ? '\n' : c;
    EXPECT_EQ(linesOf(out).count("Wumbix Saved"), saves) << run->out;
    EXPECT_EQ(run->out.find("Error"), std::string::npos) << run->out;
    EXPECT_EQ(run->err, "");
    EXPECT_EQ(run->status, 0);
  }
  for (const char* id : {"a", "b", "c", "d", "later"}) {
    EXPECT_EQ(recordsOf(dir).count(".wumbix/" + std::string(id) + ",1"), 1u) << id;
  }
  EXPECT_EQ(linesOf(dir.read(CONNECTOME_DIR / "later")), linesOf("c,origin\norigin,c\n"));
}

}  // namespace
