#include "core/state_commit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/atomic_write.h"
#include "core/connectome_file.h"
#include "core/node_cache_file.h"
#include "core/workspace.h"
#include "tests/support/save_kill_loop.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

TEST(StateCommitTest, AKilledSaveLeavesOneSavedStateAndNeverLosesAFinishedOne) {
  TempDir dir;
  SaveKillLoopResult result = runSaveKillLoop(dir.path(), 2000, 12, 20261215);
  EXPECT_EQ(result.kills, 12);
  EXPECT_EQ(result.consistent, result.kills);
  for (const std::string& failure : result.failures) ADD_FAILURE() << failure;
}

// A save of generation 2 over a saved generation 1, cut short after each of its steps.
TEST(StateCommitTest, SettlingFinishesACommittedSaveAndDiscardsAnUncommittedOne) {
  struct Case {
    std::string name;
    std::vector<std::string> steps;  // done before the crash, in the order a save does them
    std::int64_t settled;            // the generation on disk afterwards
  };
  const std::vector<Case> cases = {
      {"layer files written", {"connectome"}, 1},
      {"both written", {"connectome", "cache"}, 1},
      {"committed", {"connectome", "cache", "commit"}, 2},
      {"old connectome moved aside", {"connectome", "cache", "commit", "aside"}, 2},
      {"new connectome in place",
       {"connectome", "cache", "commit", "aside", "place connectome"},
       2},
      {"both in place",
       {"connectome", "cache", "commit", "aside", "place connectome", "place cache"},
       2},
      {"old connectome removed",
       {"connectome", "cache", "commit", "aside", "place connectome", "place cache", "remove old"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(initWorkspace(dir.path()), OK);
    save_kill_loop::Workspace workspace(20);
    workspace.stamp(1);
    ASSERT_EQ(commitState(workspace.cache, workspace.graph, dir.path(), {}), OK);
    workspace.stamp(2);
    for (const std::string& step : c.steps) {
      std::error_code ec;
      if (step == "connectome") {
        ASSERT_EQ(writeLayerFiles(workspace.graph, dir / FRESH_CONNECTOME_DIR), OK);
      } else if (step == "cache") {
        std::string content;
        ASSERT_EQ(nodeCacheContent(workspace.cache, {}, content), OK);
        ASSERT_EQ(writeWholeFile(dir / FRESH_NODE_CACHE_PATH, content), OK);
      } else if (step == "commit") {
        dir.write(COMMIT_MARKER_PATH);
      } else if (step == "aside") {
        fs::rename(dir / CONNECTOME_DIR, dir / OLD_CONNECTOME_DIR);
      } else if (step == "place connectome") {
        fs::rename(dir / FRESH_CONNECTOME_DIR, dir / CONNECTOME_DIR);
      } else if (step == "place cache") {
        fs::rename(dir / FRESH_NODE_CACHE_PATH, dir / NODE_CACHE_PATH);
      } else if (step == "remove old") {
        fs::remove_all(dir / OLD_CONNECTOME_DIR);
      }
    }
    // Settling twice is settling once: a crash during the settling is cut short the same way.
    for (int pass = 0; pass < 2; ++pass) {
      std::int64_t onDisk = -1;
      EXPECT_EQ(save_kill_loop::check(dir.path(), c.settled, onDisk), "") << "pass " << pass;
      EXPECT_EQ(onDisk, c.settled) << "pass " << pass;
    }
  }
}

// An earlier build swapped the connectome with two renames; a crash between them left the saved
// connectome aside and none in its place.
TEST(StateCommitTest, SettlingPutsBackAConnectomeLeftAsideWithoutACommit) {
  TempDir dir;
  ASSERT_EQ(initWorkspace(dir.path()), OK);
  save_kill_loop::Workspace workspace(20);
  workspace.stamp(1);
  ASSERT_EQ(commitState(workspace.cache, workspace.graph, dir.path(), {}), OK);
  fs::rename(dir / CONNECTOME_DIR, dir / OLD_CONNECTOME_DIR);
  workspace.stamp(2);
  ASSERT_EQ(writeLayerFiles(workspace.graph, dir / FRESH_CONNECTOME_DIR), OK);
  std::int64_t onDisk = -1;
  EXPECT_EQ(save_kill_loop::check(dir.path(), 1, onDisk), "");
  EXPECT_EQ(onDisk, 1);
}

}  // namespace
