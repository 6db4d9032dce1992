// A working directory moved away or replaced while the REPL runs: every command that would change
// the tree or the state refuses and changes nothing, until the directory is back. End to end, with
// the directory moved while the REPL waits for a line.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/repl.h"
#include "core/types.h"
#include "tests/support/binary_runner.h"
#include "tests/support/piped_session.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string MOVED_OR_REPLACED =
    " is no longer the directory this wumbix opened (it was moved or replaced)";

// A workspace w in a directory of its own, with two files, a folder that bears a layer holding
// a.txt, and a saved state.
class MovedWorkspaceTest : public testing::Test {
 protected:
  void SetUp() override {
    top.write("w/a.txt", "a");
    top.write("w/b.txt", "b");
    top.write("w/box/in.txt", "i");
    ASSERT_EQ(runWumbix(w, {"init"}).status, 0);
    ASSERT_EQ(runWumbix(w, {}, "layer box\nlink box a.txt\nq\ny\n").status, 0);
  }

  std::string refused() const {
    return "Error: \"" + w.string() + "\"" + MOVED_OR_REPLACED + ", so nothing was changed\n";
  }
  std::string refusedSave() const {
    return "Error: could not save the workspace: \"" + w.string() + "\"" + MOVED_OR_REPLACED +
           ", so nothing was saved\n";
  }

  // What lies below dir, but the history file, which the session writes where it runs.
  static std::map<std::string, std::string> contents(const fs::path& dir) {
    std::map<std::string, std::string> entries = contentsBelow(dir);
    entries.erase(fs::path(HISTORY_PATH).lexically_normal().string());
    return entries;
  }

  // Moves w to w.old; with replace, makes a new w holding files of the same names.
  void moveAway(bool replace) {
    fs::rename(w, top / "w.old");
    if (!replace) return;
    top.write("w/a.txt", "other");
    top.write("w/b.txt", "precious");
  }

  TempDir top;
  const fs::path w = top / "w";
};

TEST_F(MovedWorkspaceTest, EveryCommandThatChangesTheTreeOrTheStateRefusesAndChangesNothing) {
  struct Case {
    std::string lines;  // sent once the directory is moved
    std::string out;    // what they print
  };
  const std::string failed = " Failed with error 9\n";
  const std::vector<Case> cases = {
      {"delete a.txt\n", refused() + "delete:" + failed + "Unknown error.\n"},
      {"rename b.txt b2.txt\n", refused() + "rename:" + failed + "Unknown error.\n"},
      {"purge b.txt\n", refused() + "purge:" + failed + "Unknown error.\n"},
      {"merge ab.txt a.txt b.txt\n", refused() + "merge:" + failed + "Unknown error.\n"},
      {"rebase box\n", refused() + "rebase:" + failed + "Unknown error.\n"},
      {"replace a.txt a2.txt\n", refused() + "replace:" + failed + "Unknown error.\n"},
      {"text notes.txt\n", refused() + "text:" + failed},
      {"text a.txt\n", refused() + "text:" + failed},
      {"refresh\n", refused() + "refresh:" + failed},
      {"save\n", refusedSave() + "save:" + failed},
      {"q\ny\n", QUIT_QUESTION + refusedSave() + "quit:" + failed},
  };
  for (bool replace : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE((replace ? "replaced: " : "moved away: ") + c.lines);
      TempDir copy;
      fs::copy(w, copy / "w", fs::copy_options::recursive);
      const std::map<std::string, std::string> before = contents(w);
      {
        // The editor would make the file it is given.
        PipedSession session(w, {}, {{"EDITOR", "touch"}});
        ASSERT_TRUE(session.started());
        session.send(MARKER);
        ASSERT_TRUE(session.expect(MARKER_OUT)) << session.out();
        moveAway(replace);
        const std::map<std::string, std::string> there = replace ? contents(w) : decltype(there){};
        session.send(c.lines + MARKER);
        ASSERT_TRUE(session.expect(MARKER_OUT)) << session.out();
        EXPECT_EQ(afterMarker(session.out().substr(0, session.out().rfind(MARKER_OUT))), c.out);
        // Still there to be quit, without a save.
        session.send(QUIT_WITHOUT_SAVING);
        EXPECT_EQ(session.finish(), 0) << session.out();
        EXPECT_EQ(session.err(), "");
        EXPECT_EQ(contents(top / "w.old"), before);
        if (replace) {
          EXPECT_EQ(contents(w), there);
        } else {
          EXPECT_FALSE(fs::exists(fs::symlink_status(w)));
        }
      }
      fs::remove_all(w);
      fs::remove_all(top / "w.old");
      fs::rename(copy / "w", w);
    }
  }
}

TEST_F(MovedWorkspaceTest, ADirectoryPutBackIsChangedAndSavedAgain) {
  for (bool replace : {true, false}) {
    SCOPED_TRACE(replace ? "replaced" : "moved away");
    TempDir copy;
    fs::copy(w, copy / "w", fs::copy_options::recursive);
    {
      PipedSession session(w);
      ASSERT_TRUE(session.started());
      session.send("new idea\n" + MARKER);
      ASSERT_TRUE(session.expect(MARKER_OUT)) << session.out();
      moveAway(replace);
      session.send("save\n" + MARKER);
      ASSERT_TRUE(session.expect(refusedSave())) << session.out();
      ASSERT_TRUE(session.expect(MARKER_OUT)) << session.out();
      if (replace) fs::rename(w, top / "w.other");
      fs::rename(top / "w.old", w);
      session.send("rename b.txt b2.txt\nsave\n" + MARKER);
      ASSERT_TRUE(session.expect(MARKER_OUT)) << session.out();
      const std::string& out = session.out();
      EXPECT_NE(out.find(SAVED, out.rfind(refusedSave())), std::string::npos) << out;
      session.send(QUIT_WITHOUT_SAVING);
      EXPECT_EQ(session.finish(), 0) << session.out();
    }
    EXPECT_EQ(top.read("w/b2.txt"), "b");
    EXPECT_FALSE(top.exists("w/b.txt"));
    // The next start has the session's work.
    RunResult next = runWumbix(w, {}, "focus idea b2.txt\n" + MARKER + QUIT_WITHOUT_SAVING);
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(afterMarker(next.out), QUIT_QUESTION);
    const std::string cache = top.read("w/.wumbix/node-cache");
    EXPECT_NE(cache.find("\n.wumbix/idea,"), std::string::npos) << cache;
    EXPECT_NE(cache.find("\nb2.txt,"), std::string::npos) << cache;
    fs::remove_all(w);
    fs::remove_all(top / "w.other");
    fs::rename(copy / "w", w);
  }
}

TEST_F(MovedWorkspaceTest, AnAnswerToTheMissingFilesQuestionActsOnlyOnTheOpenedDirectory) {
  fs::rename(w / "b.txt", top / "b.away");
  for (const std::string answer : {"2", "3"}) {
    SCOPED_TRACE("answer " + answer);
    const std::map<std::string, std::string> before = contents(w);
    {
      PipedSession session(w);
      ASSERT_TRUE(session.started());
      ASSERT_TRUE(session.expect("[1]/2/3 ")) << session.out();
      moveAway(false);
      session.send(answer + "\n" + MARKER);
      ASSERT_TRUE(session.expect(MARKER_OUT)) << session.out();
      fs::rename(top / "w.old", w);
      // Nothing became abstract or was deleted: the save writes the state as it was read.
      session.send("q\ny\n");
      EXPECT_EQ(session.finish(), 0) << session.out();
      const std::string& out = session.out();
      // The refusal follows the answer; the list of what was modified, which depends on the
      // file system's time stamps, may come between it and the refresh's end.
      const std::size_t answered = out.find("[1]/2/3 " + refused());
      ASSERT_NE(answered, std::string::npos) << out;
      EXPECT_NE(out.find("Refresh failed.       \nrefresh: Failed with error 9\n", answered),
                std::string::npos)
          << out;
    }
    EXPECT_EQ(contents(w).count("b.txt"), 0u);
    const std::string cache = top.read("w/.wumbix/node-cache");
    EXPECT_NE(cache.find("\nb.txt,0"), std::string::npos) << cache;
    // The next start finds it missing again and asks again.
    RunResult next = runWumbix(w, {}, QUIT_WITHOUT_SAVING);
    EXPECT_NE(next.out.find("The following doodles have missing files:\nb.txt "), std::string::npos)
        << next.out;
  }
}

TEST_F(MovedWorkspaceTest, AHangupOrTerminateSavesNothingIntoAnotherDirectory) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  for (int signal : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(signal);
    TempDir copy;
    fs::copy(w, copy / "w", fs::copy_options::recursive);
    const std::map<std::string, std::string> before = contents(w);
    {
      PtySession session(w);
      ASSERT_TRUE(session.started());
      ASSERT_TRUE(session.expect(PROMPT)) << session.output();
      session.send("new idea\r");
      ASSERT_TRUE(session.expect(PROMPT)) << session.output();
      moveAway(true);
      const std::map<std::string, std::string> there = contents(w);
      session.signal(signal);
      EXPECT_EQ(session.wait(), FAILED) << session.output();
      std::string line = refusedSave();
      line.insert(line.size() - 1, "\r");  // the terminal's line end
      EXPECT_NE(session.output().find(line), std::string::npos) << session.output();
      EXPECT_EQ(contents(w), there);
      EXPECT_EQ(contents(top / "w.old"), before);
    }
    fs::remove_all(w);
    fs::remove_all(top / "w.old");
    fs::rename(copy / "w", w);
  }
}

// A start-up refresh refused (the directory was moved away as the session loaded) leaves the walk
// the load began unused: it lists the tree as it was then. The first refresh once the directory is
// back walks it anew, finding what changed meanwhile, and still gives the folders their flags.
TEST_F(MovedWorkspaceTest, TheFirstRefreshOnceTheDirectoryIsBackFindsWhatChangedWhileItWasAway) {
  TempDir pause;
  const fs::path library = WUMBIX_SAVE_PAUSE_LIBRARY;
  const char* paths = std::getenv("LD_LIBRARY_PATH");
  const std::string libraryPath = library.parent_path().string();
  // The history is read after the load, just before the start-up refresh.
  PipedSession session(
      w, {},
      {{"LD_PRELOAD", library.filename().string()},
       {"LD_LIBRARY_PATH", paths != nullptr ? libraryPath + ":" + paths : libraryPath},
       {"ASAN_OPTIONS", "verify_asan_link_order=0"},
       {"WUMBIX_SAVE_PAUSE", pause.path().string()},
       {"WUMBIX_SAVE_PAUSE_AT", fs::path(HISTORY_PATH).filename().string()},
       {"WUMBIX_SAVE_PAUSE_READS", "1"}});
  ASSERT_TRUE(session.started());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!pause.exists("paused") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool paused = pause.exists("paused");
  if (paused) {
    moveAway(false);
    top.write("w.old/added.txt", "new");
  }
  pause.write("go");
  ASSERT_TRUE(paused) << session.out() << session.err();
  session.send(MARKER);
  ASSERT_TRUE(session.expect(MARKER_OUT)) << session.out();
  EXPECT_NE(session.out().find(refused() + "refresh: Failed with error 9\n"), std::string::npos)
      << session.out();
  fs::rename(top / "w.old", w);
  session.send("refresh\nrebase box\n" + MARKER);
  ASSERT_TRUE(session.expect(MARKER_OUT)) << session.out();
  const std::string after = afterMarker(session.out());
  EXPECT_NE(after.find("added as untracked doodles:\nadded.txt "), std::string::npos) << after;
  EXPECT_NE(after.find("Rebase success."), std::string::npos) << after;
  session.send(QUIT_WITHOUT_SAVING);
  EXPECT_EQ(session.finish(), 0) << session.out();
}

}  // namespace
