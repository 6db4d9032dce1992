// "save", "quit", "refresh" and the refresh report: in-process where the session's time matters,
// end to end for what the user sees and what lands on disk.
#include "cli/commands/persistence.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/repl_session.h"
#include "core/node_cache_file.h"
#include "core/workspace.h"
#include "tests/support/binary_runner.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The node cache's records, without the header line and its time bytes.
std::multiset<std::string> recordsOf(const TempDir& dir) {
  std::string text = dir.read(NODE_CACHE_PATH);
  return text.size() < 21 ? std::multiset<std::string>{"(no header)"} : linesOf(text.substr(21));
}

// A layer file as member -> neighbours, free of the hash order it was written in.
using Layer = std::map<std::string, std::set<std::string>>;
Layer linksOf(const std::string& text) {
  Layer layer;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream tokens(line);
    std::string id, neighbour;
    std::getline(tokens, id, ',');
    auto& neighbours = layer[id];
    while (std::getline(tokens, neighbour, ',')) neighbours.insert(neighbour);
  }
  return layer;
}

// Every layer file of the workspace but "base" and "meta", which each start-up rebuilds.
std::map<std::string, Layer> layersOf(const TempDir& dir) {
  std::map<std::string, Layer> layers;
  for (const auto& entry : fs::directory_iterator(dir / CONNECTOME_DIR)) {
    fs::path name = entry.path().filename();
    if (name == BASE || name == META) continue;
    layers[name.string()] = linksOf(dir.read(CONNECTOME_DIR / name));
  }
  return layers;
}

TEST(PersistenceTest, SaveWritesTheSessionsCacheTimeUntilARefreshMovesIt) {
  TempDir dir;
  ASSERT_EQ(initWorkspace(dir.path()), OK);
  auto session = std::make_shared<ReplSession>(dir.path());
  UtilityCommand::session = session;
  std::string version;
  ASSERT_EQ(readNodeCache(session->nodeCache, dir.path(), session->cacheTime, version), OK);
  session->cacheTime = fs::file_time_type(std::chrono::seconds(1700000000));
  const std::string loaded = encodeCacheTime(session->cacheTime);

  std::ostringstream captured;
  std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
  ResultCode first = saveState();
  std::string afterFirst = dir.read(NODE_CACHE_PATH).substr(4, 16);
  ResultCode second = saveState();
  std::string afterSecond = dir.read(NODE_CACHE_PATH).substr(4, 16);
  std::stringstream none;
  Refresh refresh;
  ResultCode refreshed = refresh.run(none);
  ResultCode third = saveState();
  std::cout.rdbuf(old);

  EXPECT_EQ(first, OK);
  EXPECT_EQ(second, OK);
  EXPECT_EQ(refreshed, OK);
  EXPECT_EQ(third, OK);
  EXPECT_EQ(afterFirst, loaded);
  EXPECT_EQ(afterSecond, loaded);
  EXPECT_NE(session->cacheTime, fs::file_time_type(std::chrono::seconds(1700000000)));
  EXPECT_EQ(dir.read(NODE_CACHE_PATH).substr(4, 16), encodeCacheTime(session->cacheTime));
  EXPECT_EQ(captured.str(), SAVED + SAVED + REFRESHING + REFRESHED + SAVED);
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
  EXPECT_EQ(
      layersOf(dir)["ideas"],
      (Layer{{"plan", {"notes.txt", "plan.md"}}, {"notes.txt", {"plan"}}, {"plan.md", {"plan"}}}));

  // The next start-up settles the directory flags; from then on a load and a save change nothing.
  ASSERT_EQ(runWumbix(dir.path(), {}, "save\nq\nn\n").status, 0);
  auto records = recordsOf(dir);
  auto layers = layersOf(dir);
  RunResult again = runWumbix(dir.path(), {}, "save\nq\nn\n");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(recordsOf(dir), records);
  EXPECT_EQ(layersOf(dir), layers);
  EXPECT_EQ(layers["ideas"].at("plan"), (std::set<std::string>{"notes.txt", "plan.md"}));
}

TEST_F(PersistenceBinaryTest, RefreshReportsEachFindingAsTheStartUpRunsIt) {
  const std::string name = "say \"hi\\\".txt";  // quotes and a backslash, quoted on output
  const std::string quoted = "\"say \\\"hi\\\\\\\".txt\"";
  dir.write(name, "x");
  RunResult untracked = runWumbix(dir.path(), {}, "q\n\n");
  EXPECT_EQ(untracked.out.substr(0, untracked.out.find(BLANKING) + BLANKING.size()),
            LOADING + REFRESHING + "\nThe following files were added as untracked doodles:\n" +
                name + " @ " + quoted + "\n" + REFRESHED + BLANKING);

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

TEST_F(PersistenceBinaryTest, ARefreshThatFindsNothingPrintsOnlyItsProgress) {
  RunResult r = runWumbix(dir.path(), {}, MARKER + "refresh\nrefresh extra words\nq\nn\n");
  EXPECT_EQ(
      r.out.substr(0, LOADING.size() + REFRESHING.size() + REFRESHED.size() + BLANKING.size()),
      LOADING + REFRESHING + REFRESHED + BLANKING);
  // A refresh asks for no redraw, so nothing comes between the two.
  EXPECT_EQ(afterMarker(r.out), REFRESHING + REFRESHED + REFRESHING + REFRESHED + QUIT_QUESTION);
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
    Layer ideas = linksOf(tree.read(CONNECTOME_DIR / "ideas"));
    EXPECT_EQ(ideas["plan"].count("a.txt"), c.linked ? 1u : 0u);
  }
}

TEST_F(PersistenceBinaryTest, ASaveThatCannotWriteKeepsTheOldStateAndTheRepl) {
  ASSERT_EQ(runWumbix(dir.path(), {}, "layer ideas\nnew plan\nq\n\n").status, 0);
  auto layers = layersOf(dir);
  // No file system holds a layer file of this name.
  const std::string tooLong(300, 'x');
  const std::string failed =
      "\rSaving Wumbix...  \r\r                \rError: could not save the workspace: File name "
      "too long\n";
  RunResult r = runWumbix(dir.path(), {}, "layer " + tooLong + "\n" + MARKER + "save\nq\n\n");
  // The end of input quits once more; with the save still failing the REPL ends with 9.
  EXPECT_EQ(afterMarker(r.out), failed + "save: Failed with error 9\n" + QUIT_QUESTION + failed +
                                    "quit: Failed with error 9\n" + QUIT_QUESTION + failed +
                                    "quit: Failed with error 9\n");
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(layersOf(dir), layers);

  RunResult again = runWumbix(dir.path(), {}, "q\nn\n");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.err, "");
}

TEST_F(PersistenceBinaryTest, ImportAndExportRefuseWhateverFollows) {
  RunResult r = runWumbix(dir.path(), {}, MARKER + "import x\n--import\nexport a b\nq\nn\n");
  EXPECT_EQ(afterMarker(r.out), "import: Argument parsing error 8\nTry 'help'.\n" + MARKER_OUT +
                                    "export: Argument parsing error 8\nTry 'help'.\n" +
                                    QUIT_QUESTION);
}

}  // namespace
