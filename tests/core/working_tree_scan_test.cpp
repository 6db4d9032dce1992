#include "core/working_tree_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/graph_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Ids = std::set<std::string>;
using Places = std::map<std::string, std::string>;  // id -> relative path

// Notes each slot call and what the node cache held when the slots began.
class RecordingRefresher : public Wumbix::Refresher {
 public:
  explicit RecordingRefresher(const NodeCache* cache = nullptr) : cache_(cache) {}

  std::vector<std::string> calls;
  NodeCache cacheAtSlots;
  std::function<void()> onMissing;

  void handleMissing() override {
    calls.push_back("missing");
    if (cache_) cacheAtSlots = *cache_;
    if (onMissing) onMissing();
  }
  void handleModified() override { calls.push_back("modified"); }
  void handleMoved() override { calls.push_back("moved"); }
  void handleUntracked() override { calls.push_back("untracked"); }

 private:
  const NodeCache* cache_;
};

Ids idsOf(const std::unordered_set<std::string>& set) { return Ids(set.begin(), set.end()); }

Places placesOf(const std::unordered_map<std::string, fs::path>& map) {
  Places places;
  for (const auto& [id, path] : map) places[id] = path.generic_string();
  return places;
}

// An initialised workspace with an abstract doodle "idea", refreshed once over its tree.
struct Workspace {
  TempDir dir;
  Wumbix::Mpg graph;
  NodeCache cache;
  fs::file_time_type time{};

  explicit Workspace(const std::vector<std::string>& files) {
    cache = initialCache();
    cache["idea"] = abstractRecord("idea");
    dir.write(".wumbix/node-cache");
    for (const std::string& f : files) {
      if (f.back() == '/') {
        dir.mkdir(f);
      } else {
        dir.write(f);
      }
    }
    RecordingRefresher first;
    refresh(first);
  }

  ResultCode refresh(Wumbix::Refresher& refresher) {
    return refreshWorkspace(graph, cache, dir.path(), time, time, refresher);
  }
};

struct ScanCase {
  const char* label;
  std::function<void(const TempDir&)> change;
  Ids present;
  Places moved;
  Places conflicts;
  Places untracked;
  Ids missing;
};

const std::vector<std::string> TREE = {"a.txt", "d/b.txt", "e/"};
const Ids ALL = {"a.txt", "d", "b.txt", "e"};

TEST(WorkingTreeScanTest, SortsEveryEntryAgainstTheRecords) {
  const std::vector<ScanCase> cases = {
      {"unchanged", [](const TempDir&) {}, ALL, {}, {}, {}, {}},
      {"moved to another directory",
       [](const TempDir& d) { fs::rename(d / "a.txt", d / "e/a.txt"); },
       {"d", "b.txt", "e"},
       {{"a.txt", "e/a.txt"}},
       {},
       {},
       {}},
      {"moved into a new directory",
       [](const TempDir& d) {
         d.mkdir("n");
         fs::rename(d / "a.txt", d / "n/a.txt");
       },
       {"d", "b.txt", "e"},
       {{"a.txt", "n/a.txt"}},
       {},
       {{"n", "n"}},
       {}},
      {"copy beside the original",
       [](const TempDir& d) { fs::copy_file(d / "d/b.txt", d / "e/b.txt"); },
       ALL,
       {},
       {{"b.txt", "e/b.txt"}},
       {},
       {}},
      {"new file",
       [](const TempDir& d) { d.write("e/new.txt"); },
       ALL,
       {},
       {},
       {{"new.txt", "e/new.txt"}},
       {}},
      {"deleted file",
       [](const TempDir& d) { fs::remove(d / "a.txt"); },
       {"d", "b.txt", "e"},
       {},
       {},
       {},
       {"a.txt"}},
      {"deleted directory",
       [](const TempDir& d) { fs::remove_all(d / "d"); },
       {"a.txt", "e"},
       {},
       {},
       {},
       {"d", "b.txt"}},
      {"abstract doodle's id turns up as a file",
       [](const TempDir& d) { d.write("e/idea"); },
       ALL,
       {{"idea", "e/idea"}},
       {},
       {},
       {}},
      {"hidden entries and names with line ends",
       [](const TempDir& d) {
         for (const char* p : {".cfg", ".git/x", "d/.cache/y", ".wumbix/z", "new\nline"}) {
           d.write(p);
         }
       },
       ALL,
       {},
       {},
       {},
       {}},
  };
  for (const ScanCase& c : cases) {
    Workspace ws(TREE);
    c.change(ws.dir);
    RecordingRefresher refresher;
    EXPECT_EQ(ws.refresh(refresher), OK) << c.label;
    EXPECT_EQ(idsOf(refresher.present), c.present) << c.label;
    EXPECT_EQ(placesOf(refresher.moved), c.moved) << c.label;
    EXPECT_EQ(placesOf(refresher.conflicts), c.conflicts) << c.label;
    EXPECT_EQ(placesOf(refresher.untracked), c.untracked) << c.label;
    EXPECT_EQ(idsOf(refresher.missing), c.missing) << c.label;
  }
}

TEST(WorkingTreeScanTest, MovedRecordIsUpdatedBeforeTheSlotsAndHungUnderItsNewParent) {
  Workspace ws(TREE);
  fs::rename(ws.dir / "a.txt", ws.dir / "e/a.txt");
  ws.dir.write("d/idea");
  RecordingRefresher refresher(&ws.cache);
  ws.refresh(refresher);
  for (const auto& [id, path] : {std::pair{"a.txt", "e/a.txt"}, {"idea", "d/idea"}}) {
    const DoodleRecord& record = refresher.cacheAtSlots.at(id);
    EXPECT_EQ(record.path, path) << id;
    EXPECT_FALSE(record.abstract) << id;
  }
  EXPECT_EQ(ws.graph.neighbours("a.txt", BASE), std::unordered_set<std::string>{"e"});
  EXPECT_EQ(ws.graph.neighbours("idea", BASE), std::unordered_set<std::string>{"d"});
}

TEST(WorkingTreeScanTest, UntrackedEntriesBecomeFileRecords) {
  Workspace ws(TREE);
  ws.dir.write("n/new.txt");
  RecordingRefresher refresher(&ws.cache);
  ws.refresh(refresher);
  for (const auto& [id, path] : {std::pair{"n", "n"}, {"new.txt", "n/new.txt"}}) {
    const DoodleRecord& record = refresher.cacheAtSlots.at(id);
    EXPECT_FALSE(record.abstract || record.layer || record.directory) << id;
    EXPECT_EQ(record.path, path) << id;
    EXPECT_EQ(record.name, id);
  }
  EXPECT_EQ(ws.graph.neighbours("new.txt", BASE), std::unordered_set<std::string>{"n"});
}

TEST(WorkingTreeScanTest, CallsTheSlotsOnceInOrderAndSetsTheCacheTime) {
  Workspace ws({});
  RecordingRefresher refresher;
  ws.time = {};
  auto before = fs::file_time_type::clock::now();
  ws.refresh(refresher);
  EXPECT_EQ(refresher.calls,
            (std::vector<std::string>{"missing", "modified", "moved", "untracked"}));
  EXPECT_GE(ws.time, before);
}

TEST(WorkingTreeScanTest, TwoNewFilesOfOneNameGiveOneDoodleAndLaterAConflict) {
  Workspace ws({"x/n.md", "y/n.md"});
  ASSERT_EQ(ws.cache.count("n.md"), 1u);
  std::string kept = ws.cache.at("n.md").path.generic_string();
  std::string other = kept == "x/n.md" ? "y/n.md" : "x/n.md";
  ASSERT_TRUE(kept == "x/n.md" || kept == "y/n.md") << kept;
  RecordingRefresher again;
  ws.refresh(again);
  EXPECT_EQ(again.present.count("n.md"), 1u);
  EXPECT_EQ(placesOf(again.conflicts), (Places{{"n.md", other}}));
  EXPECT_EQ(ws.cache.at("n.md").path.generic_string(), kept);
}

TEST(WorkingTreeScanTest, BaseRebuildSeesWhatHandleMissingChanged) {
  struct Case {
    const char* label;
    std::function<void(Workspace&)> onMissing;
    bool inBase;
  };
  const std::vector<Case> cases = {
      {"left alone: a missing file is not in base", [](Workspace&) {}, false},
      {"made abstract: hung under origin",
       [](Workspace& ws) {
         ws.cache.at("a.txt").abstract = true;
         ws.cache.at("a.txt").path = STATE_DIR / "a.txt";
       },
       true},
      {"deleted", [](Workspace& ws) { ws.cache.erase("a.txt"); }, false},
  };
  for (const Case& c : cases) {
    Workspace ws(TREE);
    fs::remove(ws.dir / "a.txt");
    RecordingRefresher refresher;
    refresher.onMissing = [&] { c.onMissing(ws); };
    ws.refresh(refresher);
    EXPECT_EQ(idsOf(refresher.missing), Ids{"a.txt"}) << c.label;
    EXPECT_EQ(ws.graph.isInLayer("a.txt", BASE), c.inBase) << c.label;
    if (c.inBase) {
      EXPECT_EQ(ws.graph.neighbours("a.txt", BASE), std::unordered_set<std::string>{ORIGIN});
    }
  }
}

TEST(WorkingTreeScanTest, WorkingDirectoryInsideADotDirectoryIsScanned) {
  TempDir outer;
  outer.write(".outer/work/a.txt");
  outer.write(".outer/beside.txt");
  Wumbix::Mpg graph;
  NodeCache cache;
  fs::file_time_type time{};
  RecordingRefresher refresher;
  refreshWorkspace(graph, cache, outer / ".outer/work", time, time, refresher);
  EXPECT_EQ(placesOf(refresher.untracked), (Places{{"a.txt", "a.txt"}}));
  EXPECT_EQ(graph.neighbours("a.txt", BASE), std::unordered_set<std::string>{ORIGIN});
}

TEST(WorkingTreeScanTest, TrackedDanglingLinkIsPresentNotMissing) {
  Workspace ws({});
  fs::create_symlink("nowhere", ws.dir / "ln");
  RecordingRefresher first;
  ws.refresh(first);
  RecordingRefresher again;
  ws.refresh(again);
  EXPECT_EQ(idsOf(again.present), Ids{"ln"});
  EXPECT_TRUE(again.missing.empty());
}

TEST(WorkingTreeScanTest, CollectMissingFilesReplacesMissingAndSparesMovedAndAbstract) {
  TempDir dir;
  dir.write("here.txt");
  NodeCache cache;
  cache["here.txt"] = DoodleRecord{false, false, false, "here.txt", "here.txt"};
  cache["gone.txt"] = DoodleRecord{false, false, false, "gone.txt", "gone.txt"};
  cache["moved.txt"] = DoodleRecord{false, false, false, "old/moved.txt", "moved.txt"};
  cache["idea"] = DoodleRecord{true, false, false, STATE_DIR / "idea", "idea"};
  RecordingRefresher refresher;
  refresher.missing = {"stale"};
  refresher.moved["moved.txt"] = "new/moved.txt";
  collectMissingFiles(refresher, cache, dir.path());
  EXPECT_EQ(idsOf(refresher.missing), Ids{"gone.txt"});
}

TEST(WorkingTreeScanTest, RecordBelowAnUnreadableDirectoryIsNotMissing) {
  if (geteuid() == 0) GTEST_SKIP() << "permission bits don't stop root";
  Workspace ws({"locked/inner.txt", "open.txt"});
  ASSERT_EQ(chmod((ws.dir / "locked").c_str(), 0), 0);
  RecordingRefresher refresher;
  ws.refresh(refresher);
  EXPECT_EQ(idsOf(refresher.present), (Ids{"locked", "open.txt"}));
  EXPECT_TRUE(refresher.missing.empty());
}

}  // namespace
