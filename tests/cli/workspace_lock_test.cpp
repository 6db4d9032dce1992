// One wumbix at a time on a workspace, end to end: the REPL, import and export refuse a workspace
// that another process holds and touch nothing of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/mpg.h"
#include "core/state_commit.h"
#include "core/types.h"
#include "tests/support/binary_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/preload.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

struct Opener {
  const char* name;
  std::vector<std::string> args;
};

// Every way into a workspace's state but init, which refuses a workspace that exists.
const std::vector<Opener> OPENERS = {
    {"start", {}},
    {"--repl", {"--repl"}},
    {"export", {"export"}},
    {"import", {"import", "--type", "0", "--from", ".", "--layers", "L"}},
};

// Input that would change the state, were a REPL let in.
const std::string EDITS = "new other\nsave\nq\ny\n";

std::string inUse(pid_t holder) {
  return "Error: the workspace is in use by another wumbix (process " + std::to_string(holder) +
         ")\n";
}

const std::regex IN_USE_BY_SOME_PROCESS(
    "Error: the workspace is in use by another wumbix \\(process (\\d+)\\)\n");

// The program running as process pid, as the kernel names it.
std::string programOf(const std::string& pid) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + pid + "/exe", ec).string();
}

// Everything below the state directory of the working tree dir.
std::map<std::string, std::string> stateOf(const fs::path& dir) {
  return contentsBelow(dir / STATE_DIR);
}
std::map<std::string, std::string> stateOf(const TempDir& dir) { return stateOf(dir.path()); }

// Whether condition holds within the deadline, asked every millisecond.
bool becomesTrue(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// The workspace lock held by the test process, as another wumbix would hold it.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& dir)
      : fd_(open((dir / LOCK_PATH).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldLock() {
    if (fd_ >= 0) close(fd_);
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// A workspace the REPL has saved once, with a layer "ideas" holding "plan".
class WorkspaceLockBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
    ASSERT_EQ(runWumbix(dir.path(), {}, "layer ideas\nnew plan\nq\ny\n").status, 0);
  }

  // What a save leaves while it writes: part of the new connectome, nothing committed. A start
  // that settled would discard it under the saver's feet.
  void startASave() const {
    dir.mkdir(".wumbix/connectome.new");
    dir.write(".wumbix/connectome.new/ideas", "plan,origin\norigin,plan\n");
  }

  TempDir dir;
};

TEST_F(WorkspaceLockBinaryTest, EveryOpenerIsRefusedWhileAnotherHoldsTheWorkspace) {
  startASave();
  HeldLock held(dir.path());
  ASSERT_TRUE(held.held());
  const auto before = stateOf(dir);
  for (const Opener& opener : OPENERS) {
    SCOPED_TRACE(opener.name);
    RunResult r = runWumbix(dir.path(), opener.args, EDITS);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, inUse(getpid()));
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(stateOf(dir), before);
  }
}

// Locking a link's target, or anything else put in the lock's place, would not keep out a wumbix
// that finds the real entry.
TEST_F(WorkspaceLockBinaryTest, AnEntryInTheLocksPlaceThatIsNoRegularFileStopsEveryOpener) {
  TempDir elsewhere;
  elsewhere.write("lock");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"directory", [](const fs::path& at) { fs::create_directory(at); }, "Is a directory"},
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
       "Not a regular file"},
      {"link to a file", [&](const fs::path& at) { fs::create_symlink(elsewhere / "lock", at); },
       "Is a symbolic link"},
  };
  startASave();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / LOCK_PATH);
    c.make(dir / LOCK_PATH);
    const auto before = stateOf(dir);
    for (const Opener& opener : OPENERS) {
      SCOPED_TRACE(opener.name);
      RunResult r = runWumbix(dir.path(), opener.args, EDITS);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "Error: Unable to lock the workspace: \".wumbix/lock\": " +
                           std::string(c.reason) + "\n");
      EXPECT_EQ(r.status, 9);
      EXPECT_EQ(stateOf(dir), before);
    }
  }
}

// Two terminals on one workspace: the second is turned away, so the first's work is never lost
// to a later save of the second.
TEST_F(WorkspaceLockBinaryTest, ASecondREPLIsRefusedWhileAFirstRunsAndTheFirstsWorkIsKept) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  PtySession first(dir.path());
  ASSERT_TRUE(first.expect(PROMPT)) << first.output();

  RunResult second = runWumbix(dir.path(), {}, "layer B\nnew fromB\nsave\nq\nn\n");
  EXPECT_EQ(second.out, "");
  std::smatch holder;
  ASSERT_TRUE(std::regex_match(second.err, holder, IN_USE_BY_SOME_PROCESS)) << second.err;
  EXPECT_EQ(programOf(holder[1]), fs::canonical(wumbixBinary()).string());
  EXPECT_EQ(second.status, 9);

  for (const char* line : {"layer A\r", "new fromA\r", "save\r"}) {
    first.send(line);
    ASSERT_TRUE(first.expect(PROMPT)) << first.unmatched();
  }
  EXPECT_NE(first.output().find("Wumbix Saved"), std::string::npos);
  first.send("q\r");
  ASSERT_TRUE(first.expect(QUIT_QUESTION)) << first.unmatched();
  first.send("n\r");
  ASSERT_EQ(first.wait(), 0) << first.output();

  RunResult after = runWumbix(dir.path(), {}, "in A\nq\nn\n");
  EXPECT_EQ(after.err, "");
  EXPECT_EQ(after.status, 0);
  EXPECT_NE(after.out.find(">>" + RESET + "[A]"), std::string::npos) << after.out;
  const std::string cache = dir.read(".wumbix/node-cache");
  EXPECT_NE(cache.find(".wumbix/fromA,"), std::string::npos);
  EXPECT_EQ(cache.find("fromB"), std::string::npos);
  EXPECT_FALSE(dir.exists(".wumbix/connectome/B"));
}

// The REPL is killed: nothing of it holds the workspace any longer, and the next start finishes
// the save it had committed, as after any crash.
TEST_F(WorkspaceLockBinaryTest, AStartAfterTheHolderWasKilledTakesTheWorkspaceAndSettlesIt) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  PtySession first(dir.path());
  ASSERT_TRUE(first.expect(PROMPT)) << first.output();
  const std::string newCache = dir.read(".wumbix/node-cache") + ".wumbix/later,1\n";
  fs::copy(dir / CONNECTOME_DIR, dir / FRESH_CONNECTOME_DIR);
  dir.write(FRESH_CONNECTOME_DIR / "ideas", "plan,later\nlater,plan\n");
  dir.write(FRESH_NODE_CACHE_PATH, newCache);
  dir.write(COMMIT_MARKER_PATH);
  first.signal(SIGKILL);
  ASSERT_EQ(first.wait(), -1);

  RunResult r = runWumbix(dir.path(), {}, QUIT_WITHOUT_SAVING);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(dir.read(".wumbix/node-cache"), newCache);
  EXPECT_EQ(linesOf(dir.read(".wumbix/connectome/ideas")), linesOf("plan,later\nlater,plan\n"));
  for (const fs::path& leftover : {FRESH_CONNECTOME_DIR, FRESH_NODE_CACHE_PATH, COMMIT_MARKER_PATH})
    EXPECT_FALSE(dir.exists(leftover)) << leftover;
}

// An editor may start something that outlives the REPL; it must not keep the workspace held.
TEST_F(WorkspaceLockBinaryTest, WhatTheREPLStartsDoesNotKeepTheWorkspaceHeld) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  TempDir tools;
  // It outlives the terminal's hangup as well, as a program started with nohup would.
  tools.write("editor",
              "#!/bin/sh\ntrap '' HUP\nsleep 60 </dev/null >/dev/null 2>&1 &\necho $! > " +
                  shellQuoted((tools / "lingering").string()) + "\n");
  fs::permissions(tools / "editor", fs::perms::owner_all);
  PtySession first(dir.path(), {}, {{"EDITOR", shellQuoted((tools / "editor").string())}});
  ASSERT_TRUE(first.expect(PROMPT)) << first.output();
  first.send("text notes.md\r");
  ASSERT_TRUE(first.expect(PROMPT)) << first.unmatched();
  first.send("q\r");
  ASSERT_TRUE(first.expect(QUIT_QUESTION)) << first.unmatched();
  first.send("n\r");
  ASSERT_EQ(first.wait(), 0) << first.output();
  const std::string lingering = tools.read("lingering");
  ASSERT_FALSE(lingering.empty());
  EXPECT_FALSE(programOf(lingering.substr(0, lingering.size() - 1)).empty()) << "still running";

  RunResult next = runWumbix(dir.path(), {}, QUIT_WITHOUT_SAVING);
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(next.status, 0);
  kill(std::stoi(lingering), SIGKILL);
}

// A workspace this user can only read: an existing lock file still keeps a second wumbix out,
// and where none can be made the REPL opens without one, as before.
TEST_F(WorkspaceLockBinaryTest, AStateDirectoryThisUserCantWriteOpensAndStillRespectsTheLock) {
  if (!canRunUnprivileged()) GTEST_SKIP() << "no user here that file modes apply to";
  TempDir bare;
  ASSERT_EQ(runWumbix(bare.path(), {"init"}).status, 0);
  for (const TempDir* tree : {&dir, &bare}) {
    handOverToUnprivileged(tree->path());
    fs::permissions(*tree / STATE_DIR, fs::perms(0555));
  }
  {
    // Taken while its file can still be opened for writing: only root could open it after.
    HeldLock held(dir.path());
    ASSERT_TRUE(held.held());
    fs::permissions(dir / LOCK_PATH, fs::perms(0444));
    RunResult r = runWumbixUnprivileged(dir.path(), {}, QUIT_WITHOUT_SAVING);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, inUse(getpid()));
    EXPECT_EQ(r.status, 9);
  }
  for (const TempDir* tree : {&dir, &bare}) {
    RunResult r = runWumbixUnprivileged(tree->path(), {}, QUIT_WITHOUT_SAVING);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
  EXPECT_FALSE(bare.exists(LOCK_PATH));
}

// What happens to the lock file while a REPL runs: the session no longer holds the workspace.
struct LockLoss {
  const char* name;
  std::function<void(const TempDir&)> act;
};

const std::vector<LockLoss> LOCK_LOSSES = {
    {"removed", [](const TempDir& dir) { fs::remove(dir / LOCK_PATH); }},
    {"replaced",
     [](const TempDir& dir) {
       dir.write(".wumbix/lock.other");
       fs::rename(dir / ".wumbix/lock.other", dir / LOCK_PATH);
     }},
};

// Sends each line to session and waits for the prompt after it.
void typeLines(PtySession& session, std::initializer_list<const char*> lines) {
  for (const char* line : lines) {
    session.send(line);
    ASSERT_TRUE(session.expect(PROMPT)) << session.unmatched();
  }
}

// With no other wumbix about, a session whose lock file went takes the workspace anew at its
// save: the save goes ahead, and the next wumbix is kept out again.
TEST_F(WorkspaceLockBinaryTest, ASaveTakesTheWorkspaceAnewAfterItsLockFileWent) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  for (const LockLoss& loss : LOCK_LOSSES) {
    SCOPED_TRACE(loss.name);
    const std::string layer = std::string("A") + loss.name;
    PtySession first(dir.path());
    ASSERT_TRUE(first.expect(PROMPT)) << first.output();
    loss.act(dir);
    typeLines(first, {("layer " + layer + "\r").c_str(), "save\r"});
    EXPECT_NE(first.output().find("Wumbix Saved"), std::string::npos) << first.output();
    EXPECT_EQ(first.output().find("Error"), std::string::npos) << first.output();

    RunResult second = runWumbix(dir.path(), {}, EDITS);
    EXPECT_EQ(second.out, "");
    std::smatch holder;
    ASSERT_TRUE(std::regex_match(second.err, holder, IN_USE_BY_SOME_PROCESS)) << second.err;
    EXPECT_EQ(programOf(holder[1]), fs::canonical(wumbixBinary()).string());
    EXPECT_EQ(second.status, 9);

    first.send("q\r");
    ASSERT_TRUE(first.expect(QUIT_QUESTION)) << first.unmatched();
    first.send("n\r");
    ASSERT_EQ(first.wait(), 0) << first.output();
    EXPECT_TRUE(dir.exists(CONNECTOME_DIR / layer));
    EXPECT_EQ(dir.read(NODE_CACHE_PATH).find(".wumbix/other,"), std::string::npos);
  }
}

// A second wumbix got in after the first's lock file went: the first's saves are refused, naming
// the holder, and write nothing, at quit too; the second's save stands alone.
TEST_F(WorkspaceLockBinaryTest, ASessionWhoseLockFileWentCantSaveWhileAnotherHoldsTheWorkspace) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  const std::regex refused(
      "Error: could not save the workspace: the workspace is in use by another wumbix "
      "\\(process (\\d+)\\)\r\n");
  for (const LockLoss& loss : LOCK_LOSSES) {
    SCOPED_TRACE(loss.name);
    TempDir tree;
    ASSERT_EQ(runWumbix(tree.path(), {"init"}).status, 0);
    PtySession first(tree.path());
    ASSERT_TRUE(first.expect(PROMPT)) << first.output();
    loss.act(tree);
    PtySession second(tree.path());
    ASSERT_TRUE(second.expect(PROMPT)) << second.output();
    typeLines(second, {"layer B\r", "new fromB\r", "save\r"});
    ASSERT_NE(second.output().find("Wumbix Saved"), std::string::npos) << second.output();
    const std::map<std::string, std::string> saved = stateOf(tree.path());

    typeLines(first, {"layer A\r", "new fromA\r", "save\r"});
    std::smatch holder;
    const std::string out = first.output();
    ASSERT_TRUE(std::regex_search(out, holder, refused)) << out;
    EXPECT_EQ(programOf(holder[1]), fs::canonical(wumbixBinary()).string());
    EXPECT_EQ(out.find("Wumbix Saved"), std::string::npos) << out;
    first.send("q\r");
    ASSERT_TRUE(first.expect(QUIT_QUESTION)) << first.unmatched();
    first.send("y\r");
    ASSERT_TRUE(first.expect(PROMPT)) << first.unmatched();  // the REPL stays, nothing lost
    const std::string atQuit = first.output().substr(out.size());
    EXPECT_TRUE(std::regex_search(atQuit, refused)) << atQuit;
    EXPECT_EQ(stateOf(tree.path()), saved);

    first.send("q\r");
    ASSERT_TRUE(first.expect(QUIT_QUESTION)) << first.unmatched();
    first.send("n\r");
    ASSERT_EQ(first.wait(), 0) << first.output();
    second.send("q\r");
    ASSERT_TRUE(second.expect(QUIT_QUESTION)) << second.unmatched();
    second.send("n\r");
    ASSERT_EQ(second.wait(), 0) << second.output();
    const std::string cache = tree.read(NODE_CACHE_PATH);
    EXPECT_NE(cache.find(".wumbix/fromB,"), std::string::npos) << cache;
    EXPECT_EQ(cache.find("fromA"), std::string::npos) << cache;
    EXPECT_TRUE(tree.exists(CONNECTOME_DIR / "B"));
    EXPECT_FALSE(tree.exists(CONNECTOME_DIR / "A"));
  }
}

// A tmpfs of 64 inodes mounted for a test; detached when it goes, so declare it after the
// TempDir it is mounted in.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const fs::path& at) : at_(at) {
    fs::create_directory(at_);
    if (mount("tmpfs", at_.c_str(), "tmpfs", 0, "nr_inodes=64,size=4m") == 0) {
      mounted_ = true;
    } else {
      error_ = errno;
    }
  }
  ~SmallTmpfs() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  // 0 once mounted, else why it is not.
  int error() const { return error_; }

 private:
  fs::path at_;
  bool mounted_ = false;
  int error_ = 0;
};

// Takes every inode left on dir's file system with empty files in dir. The error of the creation
// that failed: ENOSPC once none is left; 0 when far more were made than the file system has.
int useUpInodes(const fs::path& dir) {
  for (int n = 0; n < 1000; ++n) {
    const fs::path filler = dir / ("filler-" + std::to_string(n));
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    close(fd);
  }
  return 0;
}

// A way for a lock file not to be makeable in a state directory this user can write.
struct NoRoom {
  const char* name;
  bool onSmallTmpfs;              // every inode of the workspace's file system taken
  std::function<void()> prepare;  // in the child, just before wumbix starts
  const char* reason;
  bool existingLockOpens;  // with the lock file there, the start needs nothing it lacks
};

void PrintTo(const NoRoom& room, std::ostream* out) { *out << room.name; }

const std::vector<NoRoom> NO_ROOM = {
    // The loader opens each library on the lowest free descriptor, so with all three streams
    // open a limit of three ends the run before the program starts. With the input closed the
    // loader has 0, the program then puts /dev/null there, and the lock would need a fourth.
    {"no descriptor left", false,
     [] {
       close(STDIN_FILENO);
       rlimit limit{3, 3};
       setrlimit(RLIMIT_NOFILE, &limit);
     },
     "Too many open files", false},
    {"no inode left", true, [] {}, "No space left on device", true},
};

// A workspace the REPL has saved once, on the small tmpfs for a case that takes its inodes.
class NoRoomForALockTest : public testing::TestWithParam<NoRoom> {
 protected:
  void SetUp() override {
    work = dir.path();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime opens files of its own before the program starts.
    if (!GetParam().onSmallTmpfs) GTEST_SKIP() << "a sanitized run needs more descriptors";
#endif
    if (GetParam().onSmallTmpfs) {
      small.emplace(dir / "small");
      if (small->error() == EPERM || small->error() == EACCES) {
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
      }
      ASSERT_EQ(small->error(), 0) << std::error_code(small->error(), std::generic_category());
      work = dir / "small";
    }
    ASSERT_EQ(runWumbix(work, {"init"}).status, 0);
    ASSERT_EQ(runWumbix(work, {}, "layer ideas\nnew plan\nq\ny\n").status, 0);
  }

  // Leaves the case's resource used up, as far as the workspace can do it.
  void useUpRoom() const {
    if (GetParam().onSmallTmpfs) {
      ASSERT_EQ(useUpInodes(work), ENOSPC);
    }
  }

  RunResult run(const std::vector<std::string>& args, const std::string& input) const {
    return runWumbixPrepared(work, args, input, GetParam().prepare);
  }

  // Each opener, given input that would edit, says why it can't lock and leaves the state as it
  // was.
  void expectEveryOpenerRefused() const {
    const std::string refusal =
        "Error: Unable to lock the workspace: \".wumbix/lock\": " + std::string(GetParam().reason) +
        "\n";
    const auto before = stateOf(work);
    for (const Opener& opener : OPENERS) {
      SCOPED_TRACE(opener.name);
      RunResult r = run(opener.args, EDITS);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, refusal);
      EXPECT_EQ(r.status, 9);
      EXPECT_EQ(stateOf(work), before);
    }
  }

  TempDir dir;
  std::optional<SmallTmpfs> small;
  fs::path work;
};

// Going on unlocked where a save could be written would let two REPLs overwrite each other.
TEST_P(NoRoomForALockTest, EveryOpenerIsRefusedWhenTheLockFileCantBeMade) {
  ASSERT_TRUE(fs::remove(work / LOCK_PATH));
  ASSERT_NO_FATAL_FAILURE(useUpRoom());
  expectEveryOpenerRefused();
  EXPECT_FALSE(fs::exists(work / LOCK_PATH));
}

// Opening a lock file that is there takes a descriptor but no inode: a full disk starts, and
// still keeps out a second wumbix, while no descriptor is refused as before.
TEST_P(NoRoomForALockTest, WithTheLockFileThereOnlyTheMissingDescriptorRefuses) {
  ASSERT_NO_FATAL_FAILURE(useUpRoom());
  if (!GetParam().existingLockOpens) {
    expectEveryOpenerRefused();
    return;
  }
  {
    HeldLock held(work);
    ASSERT_TRUE(held.held());
    RunResult r = run({}, QUIT_WITHOUT_SAVING);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, inUse(getpid()));
    EXPECT_EQ(r.status, 9);
  }
  RunResult r = run({}, QUIT_WITHOUT_SAVING);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.ends_with(QUIT_QUESTION)) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, NoRoomForALockTest, testing::ValuesIn(NO_ROOM),
                         [](const testing::TestParamInfo<NoRoom>& info) {
                           std::string name;
                           bool wordStarts = true;
                           for (char c : std::string(info.param.name)) {
                             if (c != ' ') name += wordStarts ? char(std::toupper(c)) : c;
                             wordStarts = c == ' ';
                           }
                           return name;
                         });

// The state a save of 2 000 layers puts on disk: each layer "L<n>" linking f.md to origin.
void saveManyLayers(const TempDir& dir, int count) {
  NodeCache cache = initialCache();
  Wumbix::Mpg graph = initialGraph();
  dir.write("f.md");
  cache["f.md"] = fileRecord("f.md");
  graph.link(ORIGIN, "f.md", BASE);
  for (int n = 1; n <= count; ++n) {
    const std::string layer = "L" + std::to_string(n);
    cache[layer] = abstractRecord(layer, true);
    graph.addLayer(layer);
    graph.link("f.md", ORIGIN, layer);
    graph.link(ORIGIN, layer, BASE);
    graph.link(layer, META, META);
  }
  ASSERT_EQ(commitState(cache, graph, dir.path(), {}), OK);
}

// A start while another REPL writes a long save: settling would discard the half-written new
// connectome, and the saver would then commit what was left of it.
TEST(WorkspaceLockSaveTest, AStartDuringAnotherREPLsSaveIsRefusedAndTheSaveIsWhole) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  constexpr int LAYERS = 2000;
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  saveManyLayers(dir, LAYERS);
  PtySession first(dir.path());
  ASSERT_TRUE(first.expect(PROMPT, 60s)) << first.output();
  first.send("layer Z\r");
  ASSERT_TRUE(first.expect(PROMPT, 60s)) << first.unmatched();
  first.send("save\r");
  EXPECT_TRUE(becomesTrue([&] { return dir.exists(FRESH_CONNECTOME_DIR); }, 60s));

  RunResult second = runWumbix(dir.path(), {}, QUIT_WITHOUT_SAVING);
  EXPECT_EQ(second.out, "");
  EXPECT_TRUE(std::regex_match(second.err, IN_USE_BY_SOME_PROCESS)) << second.err;
  EXPECT_EQ(second.status, 9);

  ASSERT_TRUE(first.expect("Wumbix Saved", 60s)) << first.unmatched();
  first.send("q\r");
  ASSERT_TRUE(first.expect(QUIT_QUESTION, 60s)) << first.unmatched();
  first.send("n\r");
  ASSERT_EQ(first.wait(60s), 0) << first.unmatched();

  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir / CONNECTOME_DIR)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, static_cast<std::size_t>(LAYERS) + 3) << "every layer, base, meta and Z";
  EXPECT_TRUE(dir.exists(CONNECTOME_DIR / "Z"));
  const auto linked = linesOf("f.md,origin\norigin,f.md\n");
  for (int n = 1; n <= LAYERS; ++n) {
    const fs::path layer = CONNECTOME_DIR / ("L" + std::to_string(n));
    ASSERT_EQ(linesOf(dir.read(layer)), linked) << layer;
  }
}

const std::string REFUSED_SAVE_LINE = REFUSED_SAVE + "save: Failed with error 9\n";

// With the lock file removed, a second wumbix starts while the first is halfway through a save,
// or past its last check and about to commit. Its start settles, and its save writes and commits,
// where the first's new entries stand: the first must then commit nothing, or it would put its
// node cache beside what is left, or say it saved what is not on disk.
TEST(WorkspaceLockSaveTest, ASaveThatASecondWumbixCutIntoCommitsNothing) {
  struct Case {
    const char* name;
    const char* pauseAt;          // the entry whose making the first's save waits at
    std::string second;           // the second wumbix's input
    std::string firstAfterSaves;  // what the first's two saves print
    const char* layerKept;        // the layer saved in the end
    const char* layerLost;
  };
  const std::string secondSaves = "layer B\nnew fromB\nlink fromB origin\nsave\nq\nn\n";
  const std::vector<Case> cases = {
      {"the second only starts", "node-cache.new", QUIT_WITHOUT_SAVING, REFUSED_SAVE_LINE + SAVED,
       "A", "B"},
      {"the second saves", "node-cache.new", secondSaves, REFUSED_SAVE_LINE + REFUSED_SAVE_LINE,
       "B", "A"},
      {"the second only starts as the first commits", "save-commit", QUIT_WITHOUT_SAVING,
       REFUSED_SAVE_LINE + SAVED, "A", "B"},
      {"the second saves as the first commits", "save-commit", secondSaves,
       REFUSED_SAVE_LINE + REFUSED_SAVE_LINE, "B", "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir, pause;
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
    RunResult first;
    std::thread running([&] {
      first = runWumbixPrepared(
          dir.path(), {}, "layer A\nnew fromA\nlink fromA origin\n" + MARKER + "save\nsave\nq\nn\n",
          [&pause, &c] {
            preloadInThisProcess(WUMBIX_SAVE_PAUSE_LIBRARY);
            setenv("WUMBIX_SAVE_PAUSE", pause.path().c_str(), 1);
            setenv("WUMBIX_SAVE_PAUSE_AT", c.pauseAt, 1);
          });
    });
    const bool paused = becomesTrue([&] { return pause.exists("paused"); }, 60s);
    RunResult second;
    if (paused) {
      fs::remove(dir / LOCK_PATH);
      second = runWumbix(dir.path(), {}, c.second);
    }
    pause.write("go");
    running.join();
    ASSERT_TRUE(paused) << first.out << first.err;

    EXPECT_EQ(second.err, "");
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(afterMarker(first.out), c.firstAfterSaves + QUIT_QUESTION);
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.status, 0);
    const std::string kept = c.layerKept, lost = c.layerLost;
    const std::string cache = dir.read(NODE_CACHE_PATH);
    EXPECT_NE(cache.find(".wumbix/from" + kept + ","), std::string::npos) << cache;
    EXPECT_EQ(cache.find(".wumbix/from" + lost + ","), std::string::npos) << cache;
    EXPECT_EQ(linesOf(dir.read(CONNECTOME_DIR / kept)),
              linesOf("from" + kept + ",origin\norigin,from" + kept + "\n"));
    EXPECT_FALSE(dir.exists(CONNECTOME_DIR / lost));
  }
}

// With the lock file removed, a second wumbix commits its save while the first is past its last
// check and about to commit; the second is halfway through putting its pair in place (its new
// connectome in place, its new node cache not yet) when the first makes its marker. The first's
// marker can't be made, and its refused commit must leave the second's committed save alone: the
// next start finishes it, one whole pair.
TEST(WorkspaceLockSaveTest, ACommitRefusedBesideAnothersCommittedSaveLeavesThatSaveWhole) {
  TempDir dir, pause, other;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  // The second's save, made on a copy of the same state.
  fs::copy(dir / STATE_DIR, other / STATE_DIR, fs::copy_options::recursive);
  ASSERT_EQ(
      runWumbix(other.path(), {}, "layer B\nnew fromB\nlink fromB origin\nsave\nq\nn\n").status, 0);
  RunResult first;
  std::thread running([&] {
    first = runWumbixPrepared(dir.path(), {}, "layer A\nnew fromA\nlink fromA origin\nsave\nq\nn\n",
                              [&pause] {
                                preloadInThisProcess(WUMBIX_SAVE_PAUSE_LIBRARY);
                                setenv("WUMBIX_SAVE_PAUSE", pause.path().c_str(), 1);
                                setenv("WUMBIX_SAVE_PAUSE_AT", "save-commit", 1);
                              });
  });
  const bool paused = becomesTrue([&] { return pause.exists("paused"); }, 60s);
  if (paused) {
    // What the second leaves at that moment: its start settled the first's new entries away, its
    // save committed and moved the old connectome aside and its new one in.
    fs::remove(dir / LOCK_PATH);
    fs::remove_all(dir / FRESH_CONNECTOME_DIR);
    fs::remove(dir / FRESH_NODE_CACHE_PATH);
    fs::rename(dir / CONNECTOME_DIR, dir / OLD_CONNECTOME_DIR);
    fs::copy(other / CONNECTOME_DIR, dir / CONNECTOME_DIR);
    fs::copy_file(other / NODE_CACHE_PATH, dir / FRESH_NODE_CACHE_PATH);
    dir.write(COMMIT_MARKER_PATH);
  }
  pause.write("go");
  running.join();
  ASSERT_TRUE(paused) << first.out << first.err;
  EXPECT_EQ(first.out.find(SAVED), std::string::npos) << first.out;

  ASSERT_EQ(runWumbix(dir.path(), {}, QUIT_WITHOUT_SAVING).status, 0);
  EXPECT_EQ(dir.read(NODE_CACHE_PATH), other.read(NODE_CACHE_PATH));
  EXPECT_EQ(linesOf(dir.read(CONNECTOME_DIR / "B")), linesOf(other.read(CONNECTOME_DIR / "B")));
  EXPECT_FALSE(dir.exists(CONNECTOME_DIR / "A"));
}

}  // namespace
