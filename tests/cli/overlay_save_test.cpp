// A workspace that an overlay's lower layer holds, as a container image would: there a directory
// from the lower layer can't be renamed (EXDEV), and still every save, and every settle that
// finishes one, puts one whole state in place.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/state_commit.h"
#include "core/types.h"
#include "tests/support/binary_runner.h"
#include "tests/support/preload.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// An overlay of lower, with an upper and a work directory of its own below scratch, mounted with
// the kernel's defaults (no redirect_dir); detached when it goes.
class Overlay {
 public:
  Overlay(const fs::path& lower, const fs::path& scratch, const std::string& name)
      : merged_(scratch / ("merged-" + name)) {
    const fs::path upper = scratch / ("upper-" + name), work = scratch / ("work-" + name);
    for (const fs::path& made : {merged_, upper, work}) fs::create_directories(made);
    const std::string options =
        "lowerdir=" + lower.string() + ",upperdir=" + upper.string() + ",workdir=" + work.string();
    if (mount("overlay", merged_.c_str(), "overlay", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~Overlay() {
    if (mounted_) umount2(merged_.c_str(), MNT_DETACH);
  }
  Overlay(const Overlay&) = delete;
  Overlay& operator=(const Overlay&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const fs::path& path() const { return merged_; }

 private:
  fs::path merged_;
  bool mounted_ = false;
  std::string why_;
};

const std::vector<fs::path> LEFTOVERS = {FRESH_NODE_CACHE_PATH, FRESH_CONNECTOME_DIR,
                                         COPIED_CONNECTOME_DIR, OLD_CONNECTOME_DIR,
                                         COMMIT_MARKER_PATH};

// The leftovers of a save found in the working tree dir, by name; empty when there are none.
std::string leftoversIn(const fs::path& dir) {
  std::string found;
  std::error_code ec;
  for (const fs::path& leftover : LEFTOVERS) {
    if (fs::symlink_status(dir / leftover, ec).type() != fs::file_type::not_found) {
      found += leftover.string() + " ";
    }
  }
  return found;
}

std::set<std::string> layersIn(const fs::path& dir) {
  std::set<std::string> layers;
  for (const auto& entry : fs::directory_iterator(dir / CONNECTOME_DIR)) {
    layers.insert(entry.path().filename().string());
  }
  return layers;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

std::string sessionSaving(const std::string& layer, const std::string& doodle) {
  return "layer " + layer + "\nnew " + doodle + "\nlink " + doodle + " origin\nsave\n" +
         QUIT_WITHOUT_SAVING;
}

// A working tree below scratch whose state the REPL has saved once, with a layer "first".
fs::path savedWorkspace(const TempDir& scratch, const std::string& name) {
  const fs::path tree = scratch / name;
  fs::create_directories(tree);
  EXPECT_EQ(runWumbix(tree, {"init"}).status, 0);
  EXPECT_EQ(runWumbix(tree, {}, sessionSaving("first", "x0")).status, 0);
  return tree;
}

// What a save leaves once it has committed and before anything is in place: one more layer,
// "extra", and its doodle.
const std::string EXTRA_LAYER = "x0,origin\norigin,x0\n";

std::string plantCommittedSave(const fs::path& tree) {
  const std::string cache = readFile(tree / NODE_CACHE_PATH) + ".wumbix/extra,3\n";
  fs::copy(tree / CONNECTOME_DIR, tree / FRESH_CONNECTOME_DIR);
  writeFile(tree / FRESH_CONNECTOME_DIR / "extra", EXTRA_LAYER);
  writeFile(tree / FRESH_NODE_CACHE_PATH, cache);
  writeFile(tree / COMMIT_MARKER_PATH, "");
  return cache;
}

// Whether the tree holds the committed save that plantCommittedSave left, whole, and nothing else.
void expectCommittedSaveInPlace(const fs::path& tree, const std::string& cache) {
  EXPECT_EQ(readFile(tree / NODE_CACHE_PATH), cache);
  EXPECT_EQ(layersIn(tree), (std::set<std::string>{"base", "extra", "first", "meta"}));
  EXPECT_EQ(linesOf(readFile(tree / CONNECTOME_DIR / "extra")), linesOf(EXTRA_LAYER));
  EXPECT_EQ(leftoversIn(tree), "");
}

class OverlaySaveTest : public testing::Test {
 protected:
  // Mounts an overlay of lower named name; skips the test where mounting is not permitted.
  bool mountOver(std::unique_ptr<Overlay>& overlay, const fs::path& lower,
                 const std::string& name) {
    overlay = std::make_unique<Overlay>(lower, scratch.path(), name);
    return overlay->mounted();
  }

  TempDir scratch;
};

#define MOUNT_OR_SKIP(overlay, lower, name)                                 \
  if (!mountOver(overlay, lower, name)) {                                   \
    GTEST_SKIP() << "an overlay can't be mounted here: " << overlay->why(); \
  }

TEST_F(OverlaySaveTest, SessionsInTurnEachSaveAndEachSeesWhatTheOnesBeforeSaved) {
  const fs::path lower = savedWorkspace(scratch, "lower");
  std::unique_ptr<Overlay> overlay;
  MOUNT_OR_SKIP(overlay, lower, "turns");
  const fs::path tree = overlay->path();
  std::set<std::string> layers = {"base", "first", "meta"};
  for (const std::string n : {"1", "2", "3"}) {
    SCOPED_TRACE("session " + n);
    RunResult r = runWumbix(tree, {}, sessionSaving("L" + n, "x" + n));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(SAVED), std::string::npos) << r.out;
    layers.insert("L" + n);
    EXPECT_EQ(layersIn(tree), layers);
    const std::string cache = readFile(tree / NODE_CACHE_PATH);
    for (const std::string& doodle : std::vector<std::string>{"x0", "x1", "x" + n}) {
      EXPECT_NE(cache.find(".wumbix/" + doodle + ","), std::string::npos) << doodle;
    }
    EXPECT_EQ(leftoversIn(tree), "");
  }
  EXPECT_EQ(linesOf(readFile(tree / CONNECTOME_DIR / "L1")), linesOf("x1,origin\norigin,x1\n"));
}

// A save that an earlier build committed and could not put in place, where that build left it
// (the upper layer), or baked into the image (the lower layer): the next start finishes it, and
// the workspace works as any other from then on.
TEST_F(OverlaySaveTest, ACommittedSaveThatCouldNotBePutInPlaceIsFinishedAtTheNextStart) {
  const fs::path plain = savedWorkspace(scratch, "plain");
  const int exportStatus = runWumbix(plain, {"export"}).status;
  for (const bool inLower : {false, true}) {
    SCOPED_TRACE(inLower ? "in the lower layer" : "in the upper layer");
    const std::string name = inLower ? "stuck-lower" : "stuck-upper";
    const fs::path lower = savedWorkspace(scratch, name);
    std::string cache;
    if (inLower) cache = plantCommittedSave(lower);
    std::unique_ptr<Overlay> overlay;
    MOUNT_OR_SKIP(overlay, lower, name);
    const fs::path tree = overlay->path();
    if (!inLower) cache = plantCommittedSave(tree);

    RunResult r = runWumbix(tree, {}, "in extra\n" + QUIT_WITHOUT_SAVING);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(">>" + RESET + "[extra]"), std::string::npos) << r.out;
    expectCommittedSaveInPlace(tree, cache);

    EXPECT_EQ(runWumbix(tree, {"export"}).status, exportStatus);
    r = runWumbix(tree, {}, sessionSaving("later", "x9"));
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(SAVED), std::string::npos) << r.out;
    EXPECT_EQ(layersIn(tree), (std::set<std::string>{"base", "extra", "first", "later", "meta"}));
    EXPECT_EQ(leftoversIn(tree), "");
  }
}

// Runs wumbix in tree with input, killed just before its change number step to the state
// directory; whether it was killed (false: it ended first, having made fewer changes).
bool runKilledAtStep(const fs::path& tree, const std::string& input, int step) {
  RunResult r = runWumbixPrepared(tree, {}, input, [step] {
    preloadInThisProcess(WUMBIX_STEP_KILL_LIBRARY);
    setenv("WUMBIX_KILL_AT_STEP", std::to_string(step).c_str(), 1);
  });
  return r.status == -1;
}

// A kill at each change that a save or a settle makes on the overlay: the next start finds one
// whole state, the old one or the new one (only the new one once the save was committed), and
// nothing left over.
TEST_F(OverlaySaveTest, AKillAtAnyStepLeavesOneWholeStateForTheNextStart) {
  const std::string SAVE_INPUT = sessionSaving("L1", "x1");
  struct Case {
    const char* name;
    const char* plantedIn;  // where a committed save is planted first: "", "lower" or "upper"
    std::string input;
  };
  const std::vector<Case> cases = {
      {"a save", "", SAVE_INPUT},
      {"a committed save in the upper layer", "upper", QUIT_WITHOUT_SAVING},
      {"a committed save in the lower layer", "lower", QUIT_WITHOUT_SAVING},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plantedIn = c.plantedIn;
    const fs::path lower = savedWorkspace(scratch, std::string("kill-") + c.plantedIn);
    std::string cache;
    if (plantedIn == "lower") cache = plantCommittedSave(lower);
    const std::string oldCache = readFile(lower / NODE_CACHE_PATH);
    bool sawOld = false, sawNew = false, ended = false;
    for (int step = 1; step <= 200 && !ended; ++step) {
      SCOPED_TRACE("killed at step " + std::to_string(step));
      std::unique_ptr<Overlay> overlay;
      MOUNT_OR_SKIP(overlay, lower, std::string(c.plantedIn) + std::to_string(step));
      const fs::path tree = overlay->path();
      if (plantedIn == "upper") cache = plantCommittedSave(tree);
      ended = !runKilledAtStep(tree, c.input, step);

      RunResult next = runWumbix(tree, {}, QUIT_WITHOUT_SAVING);
      ASSERT_EQ(next.err, "");
      ASSERT_EQ(next.status, 0);
      if (!plantedIn.empty()) {
        expectCommittedSaveInPlace(tree, cache);
        continue;
      }
      const bool saved = readFile(tree / NODE_CACHE_PATH).find(".wumbix/x1,") != std::string::npos;
      if (saved) {
        EXPECT_EQ(layersIn(tree), (std::set<std::string>{"base", "first", "L1", "meta"}));
        EXPECT_EQ(linesOf(readFile(tree / CONNECTOME_DIR / "L1")),
                  linesOf("x1,origin\norigin,x1\n"));
      } else {
        EXPECT_EQ(readFile(tree / NODE_CACHE_PATH), oldCache);
        EXPECT_EQ(layersIn(tree), (std::set<std::string>{"base", "first", "meta"}));
      }
      EXPECT_EQ(leftoversIn(tree), "");
      (saved ? sawNew : sawOld) = true;
    }
    EXPECT_TRUE(ended) << "the run made more changes than the test kills at";
    if (plantedIn.empty()) {
      EXPECT_TRUE(sawOld && sawNew);
    }
  }
}

// What a kill during a copy into place leaves, or a connectome an earlier build's swap left
// aside, baked into the image: directories the overlay can't rename. The next start must still
// open the workspace with one whole state.
TEST_F(OverlaySaveTest, WhatACopyIntoPlaceLeftInTheLowerLayerIsSettled) {
  struct Case {
    const char* name;
    bool committed;
    void (*plant)(const fs::path& tree);
  };
  const std::vector<Case> cases = {
      {"a copy cut short", true,
       [](const fs::path& tree) {
         fs::create_directory(tree / COPIED_CONNECTOME_DIR);
         fs::copy_file(tree / FRESH_CONNECTOME_DIR / "base", tree / COPIED_CONNECTOME_DIR / "base");
       }},
      {"the copy in place, the new connectome still beside it", true,
       [](const fs::path& tree) {
         fs::remove_all(tree / CONNECTOME_DIR);
         fs::copy(tree / FRESH_CONNECTOME_DIR, tree / CONNECTOME_DIR);
       }},
      {"the connectome aside, uncommitted", false,
       [](const fs::path& tree) {
         fs::remove_all(tree / FRESH_CONNECTOME_DIR);
         fs::remove(tree / FRESH_NODE_CACHE_PATH);
         fs::remove(tree / COMMIT_MARKER_PATH);
         fs::rename(tree / CONNECTOME_DIR, tree / OLD_CONNECTOME_DIR);
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "left-" + std::to_string(++n);
    const fs::path lower = savedWorkspace(scratch, name);
    const std::string oldCache = readFile(lower / NODE_CACHE_PATH);
    const std::string cache = plantCommittedSave(lower);
    c.plant(lower);
    std::unique_ptr<Overlay> overlay;
    MOUNT_OR_SKIP(overlay, lower, name);
    const fs::path tree = overlay->path();

    RunResult r = runWumbix(tree, {}, QUIT_WITHOUT_SAVING);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    if (c.committed) {
      expectCommittedSaveInPlace(tree, cache);
    } else {
      EXPECT_EQ(readFile(tree / NODE_CACHE_PATH), oldCache);
      EXPECT_EQ(layersIn(tree), (std::set<std::string>{"base", "first", "meta"}));
      EXPECT_EQ(leftoversIn(tree), "");
    }
  }
}

}  // namespace
