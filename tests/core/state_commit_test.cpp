#include "core/state_commit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/atomic_write.h"
#include "core/connectome_file.h"
#include "core/file_identity.h"
#include "core/node_cache_file.h"
#include "core/reasons.h"
#include "core/workspace.h"
#include "tests/support/binary_runner.h"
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
// connectome aside and none in its place. With a commit marker but nothing to put in place, the
// one aside is still the only connectome there is.
TEST(StateCommitTest, SettlingPutsBackAConnectomeLeftAsideWithNoneInItsPlace) {
  struct Case {
    const char* name;
    bool committed;
  };
  for (const Case& c : {Case{"an uncommitted new connectome written", false},
                        Case{"a commit marker, nothing new to put in place", true}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(initWorkspace(dir.path()), OK);
    save_kill_loop::Workspace workspace(20);
    workspace.stamp(1);
    ASSERT_EQ(commitState(workspace.cache, workspace.graph, dir.path(), {}), OK);
    fs::rename(dir / CONNECTOME_DIR, dir / OLD_CONNECTOME_DIR);
    if (c.committed) {
      dir.write(COMMIT_MARKER_PATH, "");
    } else {
      workspace.stamp(2);
      ASSERT_EQ(writeLayerFiles(workspace.graph, dir / FRESH_CONNECTOME_DIR), OK);
    }
    std::int64_t onDisk = -1;
    EXPECT_EQ(save_kill_loop::check(dir.path(), 1, onDisk), "");
    EXPECT_EQ(onDisk, 1);
    EXPECT_FALSE(dir.exists(OLD_CONNECTOME_DIR));
    EXPECT_FALSE(dir.exists(COMMIT_MARKER_PATH));
  }
}

// Every entry below the state directory: its kind, and a regular file's content too.
std::map<std::string, std::string> stateSnapshot(const TempDir& dir) {
  return contentsBelow(dir / STATE_DIR);
}

// Putting such an entry in place would replace the saved state with something no save wrote.
TEST(StateCommitTest, ACommittedSaveWhoseNewEntriesAreNotASavesIsNeitherFinishedNorDiscarded) {
  struct Case {
    std::string name;
    void (*prepare)(const TempDir& dir);
    fs::path entry;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"new connectome is a file", [](const TempDir& d) { d.write(FRESH_CONNECTOME_DIR, "x"); },
       FRESH_CONNECTOME_DIR, "Not a directory"},
      {"new connectome links to a directory",
       [](const TempDir& d) {
         d.mkdir(".wumbix/elsewhere");
         fs::create_directory_symlink("elsewhere", d / FRESH_CONNECTOME_DIR);
       },
       FRESH_CONNECTOME_DIR, "Is a symbolic link"},
      {"new node cache is a directory, new connectome fine",
       [](const TempDir& d) {
         d.write(FRESH_CONNECTOME_DIR / "one", "a,b\n");
         d.mkdir(FRESH_NODE_CACHE_PATH);
       },
       FRESH_NODE_CACHE_PATH, "Is a directory"},
      {"new node cache is a FIFO",
       [](const TempDir& d) { ASSERT_EQ(mkfifo((d / FRESH_NODE_CACHE_PATH).c_str(), 0600), 0); },
       FRESH_NODE_CACHE_PATH, "Not a regular file"},
      {"new node cache links to a regular file",
       [](const TempDir& d) {
         d.write(".wumbix/elsewhere", "0.0,\n");
         fs::create_symlink("elsewhere", d / FRESH_NODE_CACHE_PATH);
       },
       FRESH_NODE_CACHE_PATH, "Is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(initWorkspace(dir.path()), OK);
    save_kill_loop::Workspace workspace(20);
    workspace.stamp(1);
    ASSERT_EQ(commitState(workspace.cache, workspace.graph, dir.path(), {}), OK);
    c.prepare(dir);
    dir.write(COMMIT_MARKER_PATH);
    const auto before = stateSnapshot(dir);
    std::error_code reason;
    fs::path entry;
    EXPECT_EQ(settleState(dir.path(), &reason, &entry), FAILED);
    EXPECT_EQ(entry, c.entry);
    EXPECT_EQ(reason.message(), c.reason);
    EXPECT_EQ(stateSnapshot(dir), before);
    // A save settles first, so it stops there too.
    workspace.stamp(2);
    EXPECT_EQ(commitState(workspace.cache, workspace.graph, dir.path(), {}), FAILED);
    EXPECT_EQ(stateSnapshot(dir), before);
  }
}

// Every entry below dir with its kind, its permission bits and, for a regular file, its content.
std::map<std::string, std::string> entriesWithModes(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat status {};
    EXPECT_EQ(lstat(entry.path().c_str(), &status), 0);
    std::string& shown = entries[fs::relative(entry.path(), dir).string()];
    shown = std::to_string(status.st_mode);
    if (S_ISREG(status.st_mode)) {
      std::ifstream in(entry.path(), std::ios::binary);
      shown += ":" + std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return entries;
}

// A tree unpacked from an archive can hold a link at any name a save writes. The save writes its
// own entry there; what the link leads to, outside the tree, stays as it was, or is not made.
TEST(StateCommitTest, ASaveNeverWritesThroughALinkAtANameItWrites) {
  struct Case {
    const char* name;
    void (*plant)(const TempDir& dir, const fs::path& outside);
  };
  const Case cases[] = {
      {"new node cache to a file",
       [](const TempDir& d, const fs::path& o) {
         fs::create_symlink(o / "file", d / FRESH_NODE_CACHE_PATH);
       }},
      {"new node cache to nothing",
       [](const TempDir& d, const fs::path& o) {
         fs::create_symlink(o / "missing", d / FRESH_NODE_CACHE_PATH);
       }},
      {"new connectome to a directory",
       [](const TempDir& d, const fs::path& o) {
         fs::create_directory_symlink(o / "folder", d / FRESH_CONNECTOME_DIR);
       }},
      {"a layer's file in a new connectome left over",
       [](const TempDir& d, const fs::path& o) {
         d.mkdir(FRESH_CONNECTOME_DIR);
         fs::create_symlink(o / "folder/one", d / FRESH_CONNECTOME_DIR / "one");
       }},
      {"old connectome to a directory",
       [](const TempDir& d, const fs::path& o) {
         fs::create_directory_symlink(o / "folder", d / OLD_CONNECTOME_DIR);
       }},
      {"commit marker to nothing",
       [](const TempDir& d, const fs::path& o) {
         fs::create_symlink(o / "missing", d / COMMIT_MARKER_PATH);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(initWorkspace(dir.path()), OK);
    save_kill_loop::Workspace workspace(20);
    workspace.stamp(1);
    ASSERT_EQ(commitState(workspace.cache, workspace.graph, dir.path(), {}), OK);
    TempDir outside;
    outside.write("file", "outside\n");
    outside.write("folder/one", "a,b\n");
    fs::permissions(outside / "file", fs::perms(0640));
    fs::permissions(outside / "folder/one", fs::perms(0640));
    c.plant(dir, outside.path());
    const auto before = entriesWithModes(outside.path());
    workspace.stamp(2);
    EXPECT_EQ(commitState(workspace.cache, workspace.graph, dir.path(), {}), OK);
    EXPECT_EQ(entriesWithModes(outside.path()), before);
    std::int64_t onDisk = -1;
    EXPECT_EQ(save_kill_loop::check(dir.path(), 2, onDisk), "");
    EXPECT_EQ(onDisk, 2);
    for (const fs::path& entry :
         {FRESH_NODE_CACHE_PATH, FRESH_CONNECTOME_DIR, OLD_CONNECTOME_DIR, COMMIT_MARKER_PATH}) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(dir / entry))) << entry;
    }
  }
}

// A save that another writer's state would lose to: whatever stands in the place of the node cache
// this session saw, the save is refused before it writes, settles or removes anything.
TEST(StateCommitTest, ASaveOverANodeCacheItDidNotSeeIsRefusedAndWritesNothing) {
  struct Case {
    const char* name;
    void (*change)(const TempDir& dir);
  };
  const Case cases[] = {
      {"another save put in place",
       [](const TempDir& d) {
         save_kill_loop::Workspace other(5);
         other.stamp(7);
         ASSERT_EQ(commitState(other.cache, other.graph, d.path(), {}), OK);
       }},
      {"restored from a copy by a rename",
       [](const TempDir& d) {
         fs::copy_file(d / NODE_CACHE_PATH, d / ".wumbix/backup");
         fs::rename(d / ".wumbix/backup", d / NODE_CACHE_PATH);
       }},
      {"written over in place", [](const TempDir& d) { d.write(NODE_CACHE_PATH, "0.0,\n"); }},
      {"last-write time moved",
       [](const TempDir& d) {
         fs::last_write_time(d / NODE_CACHE_PATH,
                             fs::last_write_time(d / NODE_CACHE_PATH) - std::chrono::seconds(5));
       }},
      {"removed", [](const TempDir& d) { fs::remove(d / NODE_CACHE_PATH); }},
      {"another save committed, not yet in place",
       [](const TempDir& d) {
         fs::copy(d / CONNECTOME_DIR, d / FRESH_CONNECTOME_DIR);
         d.write(FRESH_NODE_CACHE_PATH, d.read(NODE_CACHE_PATH));
         d.write(COMMIT_MARKER_PATH);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_EQ(initWorkspace(dir.path()), OK);
    save_kill_loop::Workspace workspace(20);
    workspace.stamp(1);
    std::optional<FileIdentity> seen = identityAt(dir / NODE_CACHE_PATH);
    ASSERT_TRUE(seen);
    ASSERT_EQ(
        commitState(workspace.cache, workspace.graph, dir.path(), {}, nullptr, nullptr, &seen), OK);
    const std::optional<FileIdentity> saved = seen;
    c.change(dir);
    const auto before = stateSnapshot(dir);
    workspace.stamp(2);
    std::error_code reason;
    EXPECT_EQ(
        commitState(workspace.cache, workspace.graph, dir.path(), {}, &reason, nullptr, &seen),
        FAILED);
    EXPECT_EQ(reason, reasonCode(Reason::STATE_CHANGED));
    EXPECT_EQ(stateSnapshot(dir), before);
    EXPECT_EQ(seen, saved);
  }
}

// The session's own saves move what it has seen along, and a save of its own that committed but
// could not be put in place is still its own: settling finishes it, and the next save goes ahead.
TEST(StateCommitTest, ASessionsOwnSavesNeverTripTheCheck) {
  TempDir dir;
  ASSERT_EQ(initWorkspace(dir.path()), OK);
  save_kill_loop::Workspace workspace(20);
  std::optional<FileIdentity> seen = identityAt(dir / NODE_CACHE_PATH);
  for (std::int64_t generation = 1; generation <= 3; ++generation) {
    workspace.stamp(generation);
    ASSERT_EQ(
        commitState(workspace.cache, workspace.graph, dir.path(), {}, nullptr, nullptr, &seen), OK);
    EXPECT_EQ(seen, identityAt(dir / NODE_CACHE_PATH)) << generation;
  }

  // What a save leaves when its renames are refused after the commit.
  workspace.stamp(4);
  ASSERT_EQ(writeLayerFiles(workspace.graph, dir / FRESH_CONNECTOME_DIR), OK);
  std::string content;
  ASSERT_EQ(nodeCacheContent(workspace.cache, {}, content), OK);
  ASSERT_EQ(writeWholeFile(dir / FRESH_NODE_CACHE_PATH, content), OK);
  dir.write(COMMIT_MARKER_PATH);
  seen = identityAt(dir / FRESH_NODE_CACHE_PATH);
  EXPECT_EQ(savedNodeCache(dir.path()), seen);

  workspace.stamp(5);
  EXPECT_EQ(commitState(workspace.cache, workspace.graph, dir.path(), {}, nullptr, nullptr, &seen),
            OK);
  std::int64_t onDisk = -1;
  EXPECT_EQ(save_kill_loop::check(dir.path(), 5, onDisk), "");
  EXPECT_EQ(onDisk, 5);
}

// With no node cache seen and none on disk there is nothing to lose; one that appeared is not
// the caller's.
TEST(StateCommitTest, ACallerThatSawNoNodeCacheSavesOnlyWhereThereIsNone) {
  TempDir dir;
  dir.mkdir(CONNECTOME_DIR);
  save_kill_loop::Workspace workspace(5);
  workspace.stamp(1);
  std::optional<FileIdentity> seen;
  EXPECT_EQ(commitState(workspace.cache, workspace.graph, dir.path(), {}, nullptr, nullptr, &seen),
            OK);
  EXPECT_TRUE(seen);
  std::optional<FileIdentity> none;
  std::error_code reason;
  EXPECT_EQ(commitState(workspace.cache, workspace.graph, dir.path(), {}, &reason, nullptr, &none),
            FAILED);
  EXPECT_EQ(reason, reasonCode(Reason::STATE_CHANGED));
}

// A state directory this user can't make entries in (made by another user, say) is what refuses
// a save, and one this user can't search is what keeps settling from telling whether a save was
// committed: both name it.
TEST(StateCommitTest, AStateDirectoryThisUserCantWriteOrSearchIsNamedAsWhatRefuses) {
  if (!canRunUnprivileged()) GTEST_SKIP() << "no user here that file modes apply to";
  struct Case {
    const char* label;
    fs::perms mode;
    bool settles;  // whether settleState is OK there
  };
  const std::vector<Case> cases = {
      {"read and search only", fs::perms(0500), true},
      {"search only", fs::perms(0100), true},
      {"no search", fs::perms(0600), false},
      {"nothing", fs::perms(0000), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ASSERT_EQ(initWorkspace(dir.path()), OK);
    handOverToUnprivileged(dir.path());
    const std::map<std::string, std::string> before = stateSnapshot(dir);
    fs::permissions(dir / STATE_DIR, c.mode);
    std::string fault = runUnprivileged([&]() -> std::string {
      std::string faults;
      std::error_code reason;
      fs::path entry;
      const bool settled = settleState(dir.path(), &reason, &entry) == OK;
      if (settled != c.settles) faults += "settled: " + std::to_string(settled) + "; ";
      if (!settled && (entry != STATE_DIR || reason != std::errc::permission_denied)) {
        faults += "settling names " + entry.string() + ": " + reason.message() + "; ";
      }
      save_kill_loop::Workspace workspace(3);
      workspace.stamp(1);
      StateEntryError refused;
      if (commitState(workspace.cache, workspace.graph, dir.path(), {}, &reason, &refused) !=
          FAILED) {
        return faults + "saved";
      }
      if (refused.entry != STATE_DIR || refused.reason != std::errc::permission_denied ||
          reason != refused.reason) {
        faults += "the save names " + refused.entry.string() + ": " + refused.reason.message();
      }
      return faults;
    });
    fs::permissions(dir / STATE_DIR, fs::perms(0755));
    EXPECT_EQ(fault, "");
    EXPECT_EQ(stateSnapshot(dir), before);
  }
}

}  // namespace
