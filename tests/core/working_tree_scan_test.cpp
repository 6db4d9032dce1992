/*
 * Checks refreshWorkspace. It walks the working tree and sorts each entry against the node cache's
 * records into the refresher's present, moved, conflicts and untracked sets, with missing for
 * records found nowhere and modified for entries found in place and written since a given time.
 * Before the refresher's slots run, moved records get their new paths and untracked entries get
 * file records. The slots then run once, in the order missing, modified, moved, untracked; after
 * them the base and meta layers are rebuilt, and the cache time is set to when the walk began.
 * StepByStepRefresh redoes these steps one at a time as a reference, which the real refresh must
 * match down to hash container order.
 */
#include "core/working_tree_scan.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base_meta_rebuild.h"
#include "core/connectome_file.h"
#include "core/link_helpers.h"
#include "core/node_cache_file.h"
#include "core/tree_walk.h"
#include "tests/support/binary_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Ids = std::set<std::string>;
using Places = std::map<std::string, std::string>;  // id -> relative path

// Notes each slot call and what the node cache held when the slots began.
class RecordingRefresher : public Wumbix::Refresher {
 public:
  // With no cache given, handleMissing notes the call but takes no snapshot.
  explicit RecordingRefresher(const NodeCache* cache = nullptr) : cache_(cache) {}

  std::vector<std::string> calls;
  // Taken in handleMissing, the first slot called, so it shows the records as the refresh left
  // them before any slot could change them.
  NodeCache cacheAtSlots;
  // Runs inside handleMissing, letting a test change the cache before base is rebuilt.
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

// Ordered copies, so expectations match whatever order the hash containers hold.
Ids idsOf(const std::unordered_set<std::string>& set) { return Ids(set.begin(), set.end()); }

Places placesOf(const std::unordered_map<std::string, fs::path>& map) {
  Places places;
  // generic_string spells separators as '/', matching the expected paths.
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
    // Writing the node cache file makes the state directory, which the walk leaves out as hidden.
    dir.write(".wumbix/node-cache");
    for (const std::string& f : files) {
      // A trailing '/' makes an empty directory instead of a file.
      if (f.back() == '/') {
        dir.mkdir(f);
      } else {
        dir.write(f);
      }
    }
    // This first refresh turns every entry into a record, so the tests' own refreshes start from a
    // tracked tree.
    RecordingRefresher first;
    refresh(first);
  }

  ResultCode refresh(Wumbix::Refresher& refresher) {
    // ws.time is both the time writes are compared against and where the new cache time is stored,
    // so each refresh looks for writes made since the previous one.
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
// Directories are doodles too, so d and e are ids beside the two files.
const Ids ALL = {"a.txt", "d", "b.txt", "e"};

TEST(WorkingTreeScanTest, SortsEveryEntryAgainstTheRecords) {
  // A copy whose original is still at its recorded path is a conflict. An abstract doodle's id
  // found as a file counts as moved. A deleted directory makes both it and its file missing.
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
         // n is new, so besides the move of a.txt, n itself is untracked.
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
      {"entries named like the special doodles, at any depth",
       [](const TempDir& d) {
         // Entries named like origin, base and meta are conflicts wherever they lie, never moved
         // or untracked.
         d.write("origin");
         d.write("d/base");
         d.mkdir("e/meta");
       },
       ALL,
       {},
       {{ORIGIN, "origin"}, {BASE, "d/base"}, {META, "e/meta"}},
       {},
       {}},
      {"hidden entries and names with line ends",
       [](const TempDir& d) {
         // Hidden names at any depth, and a name with a line end, are not sorted at all.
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
    // A fresh workspace per case, so no change carries over to the next.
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
  // Given the cache, the refresher snapshots it at the first slot; by then the moved records
  // already carry their new paths, and the once-abstract idea is a file doodle.
  RecordingRefresher refresher(&ws.cache);
  ws.refresh(refresher);
  for (const auto& [id, path] : {std::pair{"a.txt", "e/a.txt"}, {"idea", "d/idea"}}) {
    const DoodleRecord& record = refresher.cacheAtSlots.at(id);
    EXPECT_EQ(record.path, path) << id;
    EXPECT_FALSE(record.abstract) << id;
  }
  // In base, each now hangs under its new folder.
  EXPECT_EQ(ws.graph.neighbours("a.txt", BASE), std::unordered_set<std::string>{"e"});
  EXPECT_EQ(ws.graph.neighbours("idea", BASE), std::unordered_set<std::string>{"d"});
}

// Moved onto such an entry, or made a file doodle of it, a special doodle would take the tree's
// files with it: rebasing "base" would move them into the folder of that name.
TEST(WorkingTreeScanTest, TheSpecialDoodlesStayAbstractWhateverTheTreeHolds) {
  for (const bool recorded : {true, false}) {
    SCOPED_TRACE(recorded ? "records there" : "records missing");
    Workspace ws({"origin", "base/readme.md", "base/meta/m.md", "src/main.c"});
    if (!recorded) {
      // Without these records, the refresh must still end with base and meta present and abstract.
      for (const std::string& id : {ORIGIN, BASE, META}) ws.cache.erase(id);
    }
    RecordingRefresher refresher;
    ws.refresh(refresher);
    EXPECT_TRUE(refresher.moved.empty());
    EXPECT_EQ(refresher.untracked.count(ORIGIN) + refresher.untracked.count(BASE) +
                  refresher.untracked.count(META),
              0u);
    for (const std::string& id : {BASE, META}) {
      // The folders named base and base/meta don't take over the special records, which keep their
      // state-directory paths.
      ASSERT_EQ(ws.cache.count(id), 1u) << id;
      EXPECT_TRUE(ws.cache.at(id).abstract) << id;
      EXPECT_EQ(ws.cache.at(id).path, STATE_DIR / id) << id;
    }
    if (recorded) {
      EXPECT_EQ(view(ws.cache.at(ORIGIN)), view(initialCache().at(ORIGIN)));
    }
    EXPECT_EQ(ws.graph.neighbours(ORIGIN, BASE).count(ORIGIN), 0u);
    // The files in those folders hang under the ids base and meta, which stay the abstract special
    // doodles.
    EXPECT_EQ(ws.graph.neighbours("readme.md", BASE), std::unordered_set<std::string>{BASE});
    EXPECT_EQ(ws.graph.neighbours("m.md", BASE), std::unordered_set<std::string>{META});
  }
}

TEST(WorkingTreeScanTest, UntrackedEntriesBecomeFileRecords) {
  Workspace ws(TREE);
  ws.dir.write("n/new.txt");
  RecordingRefresher refresher(&ws.cache);
  ws.refresh(refresher);
  for (const auto& [id, path] : {std::pair{"n", "n"}, {"new.txt", "n/new.txt"}}) {
    const DoodleRecord& record = refresher.cacheAtSlots.at(id);
    // The new folder n and its file get records that are neither abstract nor layers; the
    // directory flag is set for n alone, and each name equals its id.
    EXPECT_FALSE(record.abstract || record.layer) << id;
    EXPECT_EQ(record.directory, id == std::string("n")) << id;
    EXPECT_EQ(record.path, path) << id;
    EXPECT_EQ(record.name, id);
  }
  EXPECT_EQ(ws.graph.neighbours("new.txt", BASE), std::unordered_set<std::string>{"n"});
}

// A folder a refresh finds is a directory doodle in that session, and a file in a folder's place
// is none, whatever flag the record had at the load, or was left without for the refresh to set:
// a rebase into it can't wait for the next start, nor be let into a file.
TEST(WorkingTreeScanTest, EveryEntryARefreshFindsHasTheKindTheWalkFound) {
  struct Case {
    const char* label;
    std::function<void(const TempDir&)> change;
    std::map<std::string, bool> directory;  // id -> the record's flag after the refresh
  };
  const std::vector<Case> cases = {
      {"nothing changed",
       [](const TempDir&) {},
       {{"a.txt", false}, {"d", true}, {"b.txt", false}, {"e", true}}},
      {"a file replaced by a folder at its own path",
       [](const TempDir& d) {
         fs::remove(d / "a.txt");
         d.mkdir("a.txt");
       },
       {{"a.txt", true}, {"e", true}}},
      {"a file replaced by a link to a folder",
       [](const TempDir& d) {
         fs::remove(d / "a.txt");
         // A link to a folder gives a directory doodle, since the walk lists such links as
         // directories.
         fs::create_directory_symlink("e", d / "a.txt");
       },
       {{"a.txt", true}}},
      {"folders replaced by files at their own paths",
       [](const TempDir& d) {
         fs::remove_all(d / "d");
         d.write("d");
         fs::remove(d / "e");
         d.write("e");
       },
       {{"d", false}, {"e", false}, {"a.txt", false}}},
      {"a new folder, empty or not",
       [](const TempDir& d) {
         d.write("n/new.txt");
         d.mkdir("m");
       },
       {{"n", true}, {"m", true}, {"new.txt", false}}},
      {"a new link to a folder",
       [](const TempDir& d) { fs::create_directory_symlink("e", d / "ln"); },
       {{"ln", true}}},
      {"a folder moved with its file",
       [](const TempDir& d) { fs::rename(d / "d", d / "e/d"); },
       {{"d", true}, {"b.txt", false}}},
      {"a file moved",
       [](const TempDir& d) { fs::rename(d / "a.txt", d / "e/a.txt"); },
       {{"a.txt", false}}},
      {"a file gone and a folder of its name elsewhere",
       [](const TempDir& d) {
         // a.txt counts as moved into a folder of its name, and its record takes the folder's
         // kind.
         fs::remove(d / "a.txt");
         d.mkdir("e/a.txt");
       },
       {{"a.txt", true}}},
      {"an abstract doodle's id turns up as a folder",
       [](const TempDir& d) { d.mkdir("d/idea"); },
       {{"idea", true}}},
  };
  for (const Case& c : cases) {
    // LOOK_UP says the flags were read at load; LEFT_FOR_REFRESH says they were left for the
    // refresh to set.
    for (DirectoryFlags flags : {DirectoryFlags::LOOK_UP, DirectoryFlags::LEFT_FOR_REFRESH}) {
      const bool looked = flags == DirectoryFlags::LOOK_UP;
      SCOPED_TRACE(std::string(c.label) + (looked ? ", flags read" : ", flags left"));
      Workspace ws(TREE);
      // As the reader leaves the flags: from a query at each recorded path, or all false.
      for (auto& [id, record] : ws.cache) {
        // With LOOK_UP, true only for non-abstract records whose recorded path is a directory now;
        // with LEFT_FOR_REFRESH, false for every record.
        record.directory = looked && !record.abstract && fs::is_directory(ws.dir / record.path);
      }
      c.change(ws.dir);
      RecordingRefresher refresher(&ws.cache);
      // The listing is walked before the call and handed in together with the flags mode.
      refreshWorkspace(ws.graph, ws.cache, ws.dir.path(), ws.time, ws.time, refresher,
                       walkWorkingTree(ws.dir.path()), flags);
      for (const auto& [id, directory] : c.directory) {
        ASSERT_EQ(ws.cache.count(id), 1u) << id;
        // Checked both at the first slot and after the refresh, so the flag must be set before any
        // slot runs.
        EXPECT_EQ(refresher.cacheAtSlots.at(id).directory, directory) << id;
        EXPECT_EQ(ws.cache.at(id).directory, directory) << id;
      }
    }
  }
}

TEST(WorkingTreeScanTest, CallsTheSlotsOnceInOrderAndSetsTheCacheTime) {
  Workspace ws({});
  RecordingRefresher refresher;
  // Reset, so the check below shows that the refresh stored a new time.
  ws.time = {};
  auto before = fs::file_time_type::clock::now();
  ws.refresh(refresher);
  EXPECT_EQ(refresher.calls,
            (std::vector<std::string>{"missing", "modified", "moved", "untracked"}));
  EXPECT_GE(ws.time, before);
}

TEST(WorkingTreeScanTest, TwoNewFilesOfOneNameGiveOneDoodleAndLaterAConflict) {
  Workspace ws({"x/n.md", "y/n.md"});
  // Both n.md files are new in one scan, yet only one record results; which path it keeps follows
  // walk order, so the test reads it back.
  ASSERT_EQ(ws.cache.count("n.md"), 1u);
  std::string kept = ws.cache.at("n.md").path.generic_string();
  std::string other = kept == "x/n.md" ? "y/n.md" : "x/n.md";
  ASSERT_TRUE(kept == "x/n.md" || kept == "y/n.md") << kept;
  RecordingRefresher again;
  ws.refresh(again);
  EXPECT_EQ(again.present.count("n.md"), 1u);
  // On the next refresh the recorded copy is present and the other is a conflict, while the record
  // keeps its path.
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
    // Each case changes the cache from inside the first slot, and base, rebuilt afterwards, must
    // see the change: a record made abstract hangs under origin, while one left as a missing file,
    // or erased, is not in base.
    refresher.onMissing = [&] { c.onMissing(ws); };
    ws.refresh(refresher);
    EXPECT_EQ(idsOf(refresher.missing), Ids{"a.txt"}) << c.label;
    EXPECT_EQ(ws.graph.isInLayer("a.txt", BASE), c.inBase) << c.label;
    if (c.inBase) {
      EXPECT_EQ(ws.graph.neighbours("a.txt", BASE), std::unordered_set<std::string>{ORIGIN});
    }
  }
}

// The refresh done the long way, one step after the other: a walk for the scan, status queries
// for every recorded path, and a second walk for "base". The real refresh must give the same
// model, down to the order of every hash container, since files and listings follow that order.
class StepByStepRefresh {
 public:
  // Holds no state beyond references to the graph and cache it is given; the refresher it runs
  // with collects the sorted sets.
  StepByStepRefresh(Wumbix::Mpg& graph, NodeCache& cache, const fs::path& dir)
      : graph_(graph), cache_(cache), dir_(dir) {}

  void run(Wumbix::Refresher& r) {
    // Sorting comes first, then missing, which drops ids already moved; the moved and untracked
    // records are written before the slots, and base and meta are rebuilt last so they see what
    // handleMissing did.
    for (const auto& [rel, isDirectory] : walk()) sortEntry(r, rel);
    collectMissing(r);
    for (const auto& [id, path] : r.moved) {
      cache_.at(id).path = path;
      cache_.at(id).abstract = false;
    }
    for (const auto& [id, path] : r.untracked) cache_.emplace(id, fileRecord(path));
    r.handleMissing();
    r.handleModified();
    r.handleMoved();
    r.handleUntracked();
    rebuildBase();
    rebuildMeta();
  }

 private:
  // Visible entries in walk order, with their paths relative to the working directory.
  std::vector<std::pair<fs::path, bool>> walk() const {
    std::vector<std::pair<fs::path, bool>> entries;
    for (auto it = fs::recursive_directory_iterator(dir_); it != fs::end(it); ++it) {
      // A dot name is skipped along with its subtree. The iterator by default doesn't enter
      // directory links, while is_directory follows them, so a link to a folder is listed as a
      // directory.
      if (it->path().filename().string().front() == '.') {
        it.disable_recursion_pending();
        continue;
      }
      entries.emplace_back(it->path().lexically_relative(dir_), it->is_directory());
    }
    return entries;
  }

  bool exists(const fs::path& relative) const {
    std::error_code ec;
    // symlink_status doesn't follow links, so a dangling link exists; only a not_found result
    // counts as absent, so a path whose status can't be read still counts as existing.
    return fs::symlink_status(dir_ / relative, ec).type() != fs::file_type::not_found;
  }

  void sortEntry(Wumbix::Refresher& r, const fs::path& rel) const {
    std::string name = rel.filename().string();
    auto it = cache_.find(name);
    // The file name is the id. An unknown id is untracked, and its first place wins. At its
    // recorded path it is present. Otherwise it is a conflict when the recorded path still exists
    // or the id has already moved, and a move when not; for example, here.txt recorded at
    // old/here.txt and found in moved/ and r/ moves to whichever comes first and conflicts at the
    // other.
    if (it == cache_.end()) {
      r.untracked.try_emplace(name, rel);
    } else if (it->second.path == rel) {
      r.present.insert(name);
    } else if (exists(it->second.path) || r.moved.count(name)) {
      r.conflicts.try_emplace(name, rel);
    } else {
      r.moved.emplace(name, rel);
    }
  }

  // Replaces whatever the refresher held: every non-abstract record with nothing at its path, less
  // the moved ids.
  void collectMissing(Wumbix::Refresher& r) const {
    std::unordered_set<std::string> missing;
    for (const auto& [id, record] : cache_) {
      if (!record.abstract && !exists(record.path)) missing.insert(id);
    }
    r.missing = missing;
    for (const auto& [id, path] : r.moved) r.missing.erase(id);
  }

  void rebuildBase() {
    // base is dropped and made again from a second walk, each entry linked to its folder's name,
    // or to origin at the top, with directories passed to addAbstractDoodle; abstract records the
    // walk didn't place are then linked under baseParentOf.
    graph_.removeLayer(BASE);
    graph_.addLayer(BASE);
    for (const auto& [rel, isDirectory] : walk()) {
      std::string name = rel.filename().string();
      if (isDirectory) addAbstractDoodle(cache_, name);
      std::string parent = rel.has_parent_path() ? rel.parent_path().filename().string() : ORIGIN;
      graph_.link(name, parent, BASE);
    }
    for (const auto& [id, record] : cache_) {
      if (record.abstract && !graph_.isInLayer(id, BASE)) {
        graph_.link(id, baseParentOf(graph_, id), BASE);
      }
    }
  }

  void rebuildMeta() {
    // top starts as every user layer and loses any that another user layer holds. In the test
    // below, L1 to L4 and N0 to N9 exist, N0 to N9 sit in L4 and L3 sits in L2, which leaves L1,
    // L2 and L4.
    std::unordered_set<std::string> top = graph_.layerNames();
    top.erase(BASE);
    top.erase(META);
    for (const std::string& name : graph_.layerNames()) {
      if (name == BASE || name == META) continue;
      std::unordered_set<std::string> holders = graph_.layersOf(name);
      holders.erase(BASE);
      holders.erase(META);
      if (!holders.empty()) top.erase(name);
    }
    // With no top layer, meta is left as it was.
    if (top.empty()) return;
    graph_.removeLayer(META);
    graph_.addLayer(META);
    // A single top layer has its links copied into meta; with several, the meta doodle is linked
    // to each of them in meta.
    if (top.size() == 1) {
      copyLinksVia(graph_, *top.begin(), META);
    } else {
      for (const std::string& layer : top) graph_.link(META, layer, META);
    }
  }

  Wumbix::Mpg& graph_;
  NodeCache& cache_;
  fs::path dir_;
};

// Every hash container of the model printed in its own iteration order.
template <typename Set>
std::string inOrder(const Set& set) {
  std::ostringstream out;
  for (const auto& item : set) {
    // Sets print their items and maps their keys, so any difference of order changes the string.
    if constexpr (std::is_same_v<typename Set::value_type, std::string>) {
      out << item << " ";
    } else {
      out << item.first << " ";
    }
  }
  return out.str();
}

std::string modelInOrder(const Wumbix::Mpg& graph, const NodeCache& cache,
                         const Wumbix::Refresher& r) {
  std::ostringstream out;
  // Layer names, record ids, each layer's ids with their neighbours, then the refresher's five
  // sets.
  out << "layers: " << inOrder(graph.layers) << "\nrecords: " << inOrder(cache) << "\n";
  for (const auto& [name, layer] : graph.layers) {
    out << "[" << name << "]";
    for (const auto& [id, set] : layer) out << " " << id << ":" << inOrder(set);
    out << "\n";
  }
  out << "present: " << inOrder(r.present) << "\nmissing: " << inOrder(r.missing)
      << "\nmoved: " << inOrder(r.moved) << "\nconflicts: " << inOrder(r.conflicts)
      << "\nuntracked: " << inOrder(r.untracked) << "\n";
  return out.str();
}

TEST(WorkingTreeScanTest, RefreshGivesWhatTheStepsOneByOneGiveInEveryOrder) {
  TempDir dir;
  // Twelve files each in p and q/deep; deep is also a folder name under p.
  for (int i = 0; i < 12; ++i) {
    dir.write("p/f" + std::to_string(i));
    dir.write("q/deep/g" + std::to_string(i));
  }
  for (const char* path :
       {"p/notes.md", "q/notes.md", "r/notes.md", "moved/here.txt", "r/here.txt", "copy/kept.txt",
        "kept.txt", "q/new.txt", "p/deep/h", ".git/x", "p/.cache/y"}) {
    dir.write(path);
  }
  // The model after an earlier refresh, with edits since: abstract doodles in user layers (one
  // of which becomes another's parent in "base"), nested and top-level layers, a file that moved,
  // one that is gone and one that is both in place and copied elsewhere.
  auto model = [] {
    // Built twice, since each refresh changes the model it is given.
    std::pair<Wumbix::Mpg, NodeCache> m{initialGraph(), initialCache()};
    auto& [graph, cache] = m;
    for (const char* id : {"idea", "plan", "todo", "L1", "L2", "L3", "L4"}) {
      cache[id] = abstractRecord(id);
    }
    for (const char* path : {"p", "q", "p/f0", "old/here.txt", "gone.txt", "kept.txt"}) {
      cache[fs::path(path).filename().string()] = fileRecord(path);
    }
    for (const char* layer : {"L1", "L2", "L3", "L4"}) graph.addLayer(layer);
    for (int i = 0; i < 10; ++i) {  // enough layers that a set of some of them orders otherwise
      std::string nested = "N" + std::to_string(i);
      graph.addLayer(nested);
      graph.link(nested, "todo", "L4");
    }
    graph.link("idea", "plan", "L1");
    graph.link("idea", "plan", "L2");
    graph.link("todo", "f0", "L1");
    graph.link("L3", "todo", "L2");  // L3 is nested in L2
    return m;
  };
  struct MakeAbstract : RecordingRefresher {
    NodeCache* cache = nullptr;
    // Both runs turn every missing record abstract in the first slot, so base must place it as an
    // abstract doodle.
    void handleMissing() override {
      for (const std::string& id : missing) cache->at(id) = abstractRecord(id);
    }
  };

  auto [graph, cache] = model();
  MakeAbstract real;
  real.cache = &cache;
  fs::file_time_type time{};
  ASSERT_EQ(refreshWorkspace(graph, cache, dir.path(), time, time, real), OK);

  auto [expectedGraph, expectedCache] = model();
  MakeAbstract stepwise;
  stepwise.cache = &expectedCache;
  StepByStepRefresh(expectedGraph, expectedCache, dir.path()).run(stepwise);

  EXPECT_EQ(modelInOrder(graph, cache, real), modelInOrder(expectedGraph, expectedCache, stepwise));
  // The fixture reaches the cases it is meant to.
  EXPECT_EQ(idsOf(real.missing), Ids{"gone.txt"});
  // here.txt is gone from its place and found twice: once moved, once a conflict.
  ASSERT_EQ(real.moved.count("here.txt"), 1u);
  // Which of the two places counts as the move depends on walk order.
  std::string other = real.moved.at("here.txt") == "r/here.txt" ? "moved/here.txt" : "r/here.txt";
  EXPECT_EQ(placesOf(real.conflicts), (Places{{"kept.txt", "copy/kept.txt"}, {"here.txt", other}}));
  EXPECT_EQ(real.untracked.count("notes.md"), 1u);
  // deep is one id for both p/deep and q/deep, so base links it under both.
  EXPECT_EQ(graph.neighbours("deep", BASE).count("p") + graph.neighbours("deep", BASE).count("q"),
            2u);
  EXPECT_EQ(graph.neighbours("plan", BASE), std::unordered_set<std::string>{"idea"});
  // Worked out in rebuildMeta: L1, L2 and L4 are the layers no other user layer holds.
  EXPECT_EQ(graph.neighbours(META, META), (std::unordered_set<std::string>{"L1", "L2", "L4"}));
}

// A generated tree whose node cache reaches every way a record's directory flag is found: entries
// the walk lists (with flags in the file that are stale), a name in many directories, links to a
// directory and to nowhere, records below a hidden directory, at a path the walk spells otherwise,
// at the working directory itself, at a path that is gone or moved, and abstract ones.
void writeGeneratedWorkspace(const TempDir& dir) {
  std::string records;
  // One record per line: its path, a comma, then a flags number.
  auto record = [&](const std::string& path, int flags) {
    records += path + "," + std::to_string(flags) + "\n";
  };
  for (const char* special : {".wumbix/origin,1", ".wumbix/base,3", ".wumbix/meta,3"}) {
    records += std::string(special) + "\n";
  }
  record(".wumbix/topic", 3);
  record(".wumbix/idea", 5);
  for (int i = 0; i < 60; ++i) {
    std::string sub = "d" + std::to_string(i % 7) + "/s" + std::to_string(i);
    std::string file = sub + "/f" + std::to_string(i) + ".txt";
    dir.write(file);
    dir.write(sub + "/shared.md");
    // Sixty subdirectories spread over d0 to d6; every third subdirectory and every second file
    // get a record, with flag values that vary with i.
    if (i % 3 == 0) record(sub, i % 2 ? 4 : 0);
    if (i % 2 == 0) record(file, i % 4 ? 0 : 4);
  }
  // shared.md lies in every subdirectory and is recorded at one of them.
  record("d3/s3/shared.md", 0);
  dir.write(".hidden/sub/x");
  record(".hidden/sub", 0);
  record(".hidden/sub/x", 4);
  fs::create_directory_symlink("d1", dir / "lnd");
  record("lnd", 0);
  fs::create_symlink("nowhere", dir / "dangling");
  record("dangling", 4);
  record("gone/dir", 4);
  dir.write("new/moved.txt");
  record("old/moved.txt", 0);
  record("./d2", 0);  // read as "d2": one spelling of the directory
  dir.write("alt/f1.txt");
  record("alt/f1.txt", 0);  // found again at d1/s1/f1.txt
  // A record whose path is the working directory itself.
  record("", 0);
  // A header line followed by the records makes up the node cache file.
  dir.write(NODE_CACHE_PATH, "0.0," + std::string(16, '\0') + "\n" + records);
  // A connectome file for the layer topic, whose lines name idea, f0.txt and d3.
  dir.write(CONNECTOME_DIR / "topic", "idea,f0.txt,d3\nf0.txt,idea\nd3,idea\n");
}

// Every state file as saved, by its path below the state directory.
std::map<std::string, std::string> stateFiles(const TempDir& dir) {
  // The node cache and every connectome file, keyed by file name.
  std::map<std::string, std::string> files;
  files["node-cache"] = dir.read(NODE_CACHE_PATH);
  for (const auto& entry : fs::directory_iterator(dir / CONNECTOME_DIR)) {
    files[entry.path().filename().string()] = dir.read(CONNECTOME_DIR / entry.path().filename());
  }
  return files;
}

TEST(WorkingTreeScanTest, StartUpRefreshSavesWhatALoadWithDirectoryFlagsAndARefreshSave) {
  TempDir dir;
  writeGeneratedWorkspace(dir);
  struct Run {
    NodeCache cache;
    Wumbix::Mpg graph;
    RecordingRefresher report;
    std::string model;
    std::map<std::string, std::string> saved;
  };
  Run looked, walked;
  fs::file_time_type time{};
  std::string version;
  // Both load before either saves, so that both start from the generated files.
  ASSERT_EQ(readNodeCache(looked.cache, dir.path(), time, version), OK);
  // The second run's flags are left for the refresh, which is then given its own listing with the
  // same mode.
  ASSERT_EQ(readNodeCache(walked.cache, dir.path(), time, version, nullptr,
                          DirectoryFlags::LEFT_FOR_REFRESH),
            OK);
  // sub is .hidden/sub, a directory the walk never lists, yet after the refresh it is marked a
  // directory.
  ASSERT_EQ(walked.cache.at("sub").directory, false);  // the flags are left to the refresh
  for (Run* run : {&looked, &walked}) ASSERT_EQ(readConnectome(run->graph, dir.path(), {BASE}), OK);

  ASSERT_EQ(refreshWorkspace(looked.graph, looked.cache, dir.path(), time, time, looked.report),
            OK);
  ASSERT_EQ(refreshWorkspace(walked.graph, walked.cache, dir.path(), time, time, walked.report,
                             walkWorkingTree(dir.path()), DirectoryFlags::LEFT_FOR_REFRESH),
            OK);
  // A fixed save time keeps the two runs' node cache files comparable.
  const fs::file_time_type savedTime = fs::file_time_type(std::chrono::seconds(1700000000));
  for (Run* run : {&looked, &walked}) {
    run->model = modelInOrder(run->graph, run->cache, run->report);
    ASSERT_EQ(writeConnectome(run->graph, dir.path()), OK);
    ASSERT_EQ(writeNodeCache(run->cache, dir.path(), savedTime), OK);
    // Each run saves and reads its files back before the next run saves over the same files.
    run->saved = stateFiles(dir);
  }

  EXPECT_EQ(walked.model, looked.model);
  EXPECT_EQ(walked.saved, looked.saved);
  // The fixture reaches the cases it is meant to.
  const std::vector<std::pair<std::string, bool>> flags = {
      {"s0", true},    {"s3", true},         {"f0.txt", false},    {"sub", true}, {"x", false},
      {"lnd", true},   {"dangling", false},  {"dir", false},       {"d2", true},  {"", true},
      {"idea", false}, {"moved.txt", false}, {"shared.md", false},
  };
  for (const auto& [id, directory] : flags) {
    ASSERT_EQ(walked.cache.count(id), 1u) << id;
    EXPECT_EQ(walked.cache.at(id).directory, directory) << id;
  }
  EXPECT_EQ(placesOf(walked.report.moved), (Places{{"moved.txt", "new/moved.txt"}}));
  EXPECT_EQ(walked.report.conflicts.count("f1.txt"), 1u);
  EXPECT_EQ(walked.report.present.count("d2"), 1u);
  EXPECT_EQ(idsOf(walked.report.missing), Ids{"dir"});
}

TEST(WorkingTreeScanTest, WorkingDirectoryInsideADotDirectoryIsScanned) {
  TempDir outer;
  outer.write(".outer/work/a.txt");
  outer.write(".outer/beside.txt");
  Wumbix::Mpg graph;
  NodeCache cache;
  fs::file_time_type time{};
  RecordingRefresher refresher;
  // The root lies below a dot directory: a.txt is still found and hangs under origin, while
  // beside.txt, outside the root, is not.
  refreshWorkspace(graph, cache, outer / ".outer/work", time, time, refresher);
  EXPECT_EQ(placesOf(refresher.untracked), (Places{{"a.txt", "a.txt"}}));
  EXPECT_EQ(graph.neighbours("a.txt", BASE), std::unordered_set<std::string>{ORIGIN});
}

TEST(WorkingTreeScanTest, TrackedDanglingLinkIsPresentNotMissing) {
  Workspace ws({});
  fs::create_symlink("nowhere", ws.dir / "ln");
  RecordingRefresher first;
  // The first refresh records the dangling link; the second must find it in place even though it
  // points nowhere.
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
  // The stale id must be dropped; moved.txt is spared as moved and idea as abstract.
  refresher.missing = {"stale"};
  refresher.moved["moved.txt"] = "new/moved.txt";
  collectMissingFiles(refresher, cache, dir.path());
  EXPECT_EQ(idsOf(refresher.missing), Ids{"gone.txt"});
}

TEST(WorkingTreeScanTest, RecordBelowAnUnreadableDirectoryIsNotMissing) {
  Workspace ws({"locked/inner.txt", "open.txt"});
  handOverToUnprivileged(ws.dir.path());
  // With mode 0 on locked, read by the unprivileged user, the walk can't list inner.txt, yet its
  // record must not count as missing.
  ASSERT_EQ(chmod((ws.dir / "locked").c_str(), 0), 0);
  EXPECT_EQ(runUnprivileged([&] {
              RecordingRefresher refresher;
              ws.refresh(refresher);
              const Ids present = idsOf(refresher.present);
              if (present != Ids{"locked", "open.txt"}) return testing::PrintToString(present);
              return refresher.missing.empty() ? std::string() : std::string("missing ones");
            }),
            "");
}

TEST(WorkingTreeScanTest, RecordBelowADirectoryTooDeepToScanIsNotMissing) {
  Workspace ws({"open.txt", "gone.txt"});
  // leaf.txt gets a file record below a chain too deep to scan; it must stay out of missing and
  // keep its path, while gone.txt really is missing.
  const std::string deepest = ws.dir.mkdirDeep("deep", PATH_MAX + 500, "leaf.txt");
  DoodleRecord leaf = abstractRecord("leaf.txt");
  leaf.abstract = false;
  leaf.path = deepest + "/leaf.txt";
  ws.cache["leaf.txt"] = leaf;
  fs::remove(ws.dir / "gone.txt");
  RecordingRefresher refresher;
  ws.refresh(refresher);
  EXPECT_EQ(idsOf(refresher.missing), Ids{"gone.txt"});
  ASSERT_EQ(refresher.tooLong.size(), 1u);
  // The refresher notes the directory where the scan stopped, which is a prefix of the deepest
  // path.
  EXPECT_TRUE(deepest.starts_with(refresher.tooLong[0].native() + "/"));
  EXPECT_EQ(ws.cache.at("leaf.txt").path, leaf.path);
}

// A time in Unix nanoseconds, on the file clock.
fs::file_time_type atUnix(std::chrono::nanoseconds since1970) {
  // from_sys carries a system-clock time over to the file clock.
  return std::chrono::file_clock::from_sys(
      std::chrono::sys_time<std::chrono::nanoseconds>(since1970));
}

TEST(WorkingTreeScanTest, ModifiedHoldsTheEntriesFoundInPlaceWrittenSinceThePreviousTime) {
  using namespace std::chrono_literals;
  const fs::file_time_type since = atUnix(1700000000s + 500ms);
  struct Case {
    const char* path;  // a trailing "/" makes a directory
    const char* id;
    fs::file_time_type lastWrite;
    bool modified;
  };
  // Times within the second of since tell a comparison that keeps nanoseconds from one that
  // truncates; the links are made now, long after since, so only their target's time can keep
  // one of them out.
  const std::vector<Case> cases = {
      {"after.txt", "after.txt", since + 200ms, true},
      {"same-time.txt", "same-time.txt", since, true},
      {"same-second-before.txt", "same-second-before.txt", since - 300ms, false},
      {"long-ago.txt", "long-ago.txt", since - 1h, false},
      {"written/", "written", since + 1s, true},
      {"quiet/", "quiet", since - 1h, false},
      {"quiet/inner.txt", "inner.txt", since + 1s, true},
  };
  std::vector<std::string> tree;
  for (const Case& c : cases) tree.emplace_back(c.path);
  Workspace ws(tree);
  // Links are made now, long after since, so by their own time alone all would be modified; only
  // old-target, whose target is an hour old, stays out.
  fs::create_symlink("long-ago.txt", ws.dir / "old-target");
  fs::create_symlink("after.txt", ws.dir / "new-target");
  fs::create_symlink("nowhere", ws.dir / "dangling");
  ws.dir.write("moved-away.txt");
  RecordingRefresher tracked;
  ws.refresh(tracked);
  fs::rename(ws.dir / "moved-away.txt", ws.dir / "quiet/moved-away.txt");
  ws.dir.write("untracked.txt");
  // Times are set after the first refresh so it doesn't take them in; moved-away.txt has moved
  // inside quiet.
  for (const Case& c : cases) fs::last_write_time(ws.dir / c.path, c.lastWrite);
  fs::last_write_time(ws.dir / "quiet/moved-away.txt", since + 1s);
  fs::last_write_time(ws.dir / "untracked.txt", since + 1s);

  RecordingRefresher refresher;
  // Here since is the comparison time, and the new cache time goes to ws.time.
  ASSERT_EQ(refreshWorkspace(ws.graph, ws.cache, ws.dir.path(), since, ws.time, refresher), OK);
  Ids expected = {"new-target", "dangling"};  // a dangling link has only its own time
  // A write at since counts and one 300 ms before it doesn't; a directory counts by its own time,
  // not by its contents'.
  for (const Case& c : cases) {
    if (c.modified) expected.insert(c.id);
  }
  EXPECT_EQ(idsOf(refresher.modified), expected);
  // Only what was found in place: not the moved file nor the new one, though both are recent.
  EXPECT_EQ(placesOf(refresher.moved), (Places{{"moved-away.txt", "quiet/moved-away.txt"}}));
  EXPECT_EQ(refresher.untracked.count("untracked.txt"), 1u);
  for (const std::string& id : refresher.modified) EXPECT_EQ(refresher.present.count(id), 1u) << id;
}

TEST(WorkingTreeScanTest, AFileWrittenRightAfterARefreshIsModifiedAtTheNext) {
  Workspace ws({"a.txt", "d/b.txt"});
  // An hour back, so a.txt is never newer than any refresh's time.
  fs::last_write_time(ws.dir / "a.txt", fs::file_time_type::clock::now() - std::chrono::hours(1));
  // The file system stamps writes with a clock that may lag the one the refresh reads by a tick
  // or more, so a write this soon after a refresh often carries a stamp before the refresh's
  // time. A few rounds make sure such a stamp turns up.
  for (int round = 0; round < 20; ++round) {
    RecordingRefresher before;
    ws.refresh(before);
    ws.dir.write("d/b.txt", "round " + std::to_string(round));
    RecordingRefresher after;
    ws.refresh(after);
    EXPECT_EQ(after.modified.count("b.txt"), 1u) << "round " << round;
    EXPECT_EQ(after.modified.count("a.txt"), 0u) << "round " << round;
  }
}

TEST(WorkingTreeScanTest, TheCacheTimeIsWhenTheWalkBegan) {
  Workspace ws({"a.txt"});
  TreeListing listing = walkWorkingTree(ws.dir.path());
  // The walk's start, taken before the file is rewritten.
  const fs::file_time_type began = listing.began;
  // Written after the walk: its time is newer than the cache time, so the next refresh lists it.
  ws.dir.write("a.txt", "later");
  RecordingRefresher refresher;
  ASSERT_EQ(refreshWorkspace(ws.graph, ws.cache, ws.dir.path(), ws.time, ws.time, refresher,
                             std::move(listing), DirectoryFlags::LOOK_UP),
            OK);
  // The cache time is the walk's start, not the end of the refresh, so the write made in between
  // is newer and the next refresh lists a.txt as modified.
  EXPECT_EQ(ws.time, began);
  RecordingRefresher next;
  ws.refresh(next);
  EXPECT_EQ(idsOf(next.modified), Ids{"a.txt"});
}

}  // namespace
