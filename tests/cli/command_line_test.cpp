// The program's command-line modes, run on the built binary.
#include "cli/command_line.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/binary_runner.h"
#include "tests/support/preload.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Expected stdout, not stderr, for a refused call or import; every case also expects an empty
// stderr.
const char* const INVALID_CALL = "Invalid wumbix arguments.\n";
const char* const INVALID_IMPORT = "Invalid import arguments.\n";

// One run of the binary: its words after the program name, the whole stdout expected, and the exit
// status expected.
struct ModeCase {
  std::vector<std::string> args;
  std::string out;
  int status;
};

TEST(CommandLineTest, InformationAndInvalidModes) {
  const ModeCase cases[] = {
      // The information modes answer whatever follows their word.
      {{"help"}, HELP_TEXT, 0},
      {{"--help", "more", "words"}, HELP_TEXT, 0},
      {{"--version"}, VERSION_TEXT, 0},
      {{"--version", "x"}, VERSION_TEXT, 0},
      // Other words, other cases and an export without a valid type are refused.
      {{"version"}, INVALID_CALL, 255},
      {{"Help"}, INVALID_CALL, 255},
      {{"HELP"}, INVALID_CALL, 255},
      {{"--init"}, INVALID_CALL, 255},
      {{""}, INVALID_CALL, 255},
      {{"export"}, "", 7},
      {{"export", "--type", "0"}, "", 7},
  };
  // One directory serves every case, which holds only while no case writes state, as the check
  // after the loop confirms.
  TempDir dir;
  for (const auto& c : cases) {
    // Only the first word labels a case, so cases sharing it are told apart by their expected
    // output.
    SCOPED_TRACE(c.args[0]);
    RunResult r = runWumbix(dir.path(), c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
  EXPECT_FALSE(dir.exists(".wumbix")) << "no mode above writes any state";
}

// Malformed imports (stray words, repeated options, options without values, a non-numeric or -1
// type, a missing source) are refused with 255 and a message on stdout; complete ones get past
// parsing and end silently with 8 or 7.
TEST(CommandLineTest, ImportRefusalsAndReachingTheCore) {
  const ModeCase cases[] = {
      {{"import"}, INVALID_IMPORT, 255},
      {{"import", "--type", "0"}, INVALID_IMPORT, 255},
      {{"import", "--type", "0", "--from", "."}, INVALID_IMPORT, 255},
      {{"import", "stray", "--type", "0", "--from", ".", "--layers", "L"}, INVALID_IMPORT, 255},
      {{"import", "--type", "0", "--type", "1"}, "Import type already set.\n", 255},
      {{"import", "--name", "a", "--name", "b"}, "Import name already set.\n", 255},
      {{"import", "--from", ".", "--from", "."}, "Import source already set.\n", 255},
      // A repeated option is refused as such even when its value is missing.
      {{"import", "--type", "0", "--layers", "L", "--type"}, "Import type already set.\n", 255},
      {{"import", "--name", "a", "--name"}, "Import name already set.\n", 255},
      {{"import", "--from", ".", "--from"}, "Import source already set.\n", 255},
      {{"import", "--layers", "L", "--type"}, INVALID_IMPORT, 255},
      {{"import", "--layers", "L", "--name"}, INVALID_IMPORT, 255},
      {{"import", "--layers", "L", "--from"}, INVALID_IMPORT, 255},
      {{"import", "--type", "zero", "--from", ".", "--layers", "L"}, INVALID_IMPORT, 255},
      {{"import", "--type", "0", "--from", "missing", "--layers", "L"}, INVALID_IMPORT, 255},
      {{"import", "--type", "0", "--from", ".", "--layers"}, INVALID_IMPORT, 255},
      {{"import", "--type", "0", "--from", ".", "--layers", "L"}, "", 8},
      {{"import", "--layers", "L", "M", "--type", "2", "--from", "."}, "", 8},
      {{"import", "--type", "3", "--from", ".", "--layers", "L"}, "", 7},
      {{"import", "--type", "-1", "--from", ".", "--layers", "L"}, INVALID_IMPORT, 255},
      // -1 stands for "no type given", so it can't open the way for a second type.
      {{"import", "--type", "-1", "--type", "0", "--from", ".", "--layers", "L"},
       INVALID_IMPORT,
       255},
  };
  TempDir dir;
  for (const auto& c : cases) {
    std::string trace;
    // The whole argument list labels a case here, since many start with the same words.
    for (const auto& a : c.args) trace += a + " ";
    SCOPED_TRACE(trace);
    RunResult r = runWumbix(dir.path(), c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, c.status);
  }
  EXPECT_FALSE(dir.exists(".wumbix"));
}

// The word after init is ignored; a second init finds the state entry present and refuses with
// status 4, rewriting nothing.
TEST(CommandLineTest, InitMakesAWorkspaceOnceOnly) {
  TempDir dir;
  RunResult first = runWumbix(dir.path(), {"init", "ignored"});
  EXPECT_EQ(first.out, "");
  EXPECT_EQ(first.err, "");
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(dir.exists(".wumbix/node-cache"));
  EXPECT_TRUE(dir.exists(".wumbix/connectome"));
  EXPECT_TRUE(dir.exists(".wumbix/geometer"));
  // Kept to prove the refused second init leaves the node cache byte for byte as the first made
  // it.
  std::string cache = dir.read(".wumbix/node-cache");

  RunResult second = runWumbix(dir.path(), {"init"});
  EXPECT_EQ(second.out, "");
  EXPECT_EQ(second.err, "Directory is already initialized.: File exists\n");
  EXPECT_EQ(second.status, 4);
  EXPECT_EQ(dir.read(".wumbix/node-cache"), cache);
}

// isInitialized counts any entry at the state path, so a plain file there is refused like a
// workspace and left untouched.
TEST(CommandLineTest, InitRefusesWhereStateDirIsAPlainFile) {
  TempDir dir;
  dir.write(".wumbix", "not a directory");
  RunResult r = runWumbix(dir.path(), {"init"});
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(dir.read(".wumbix"), "not a directory");
}

// mkdir of the temporary name fails with an error other than "file exists", so no further name is
// tried and init fails with its reason.
TEST(CommandLineTest, InitReportsADirectoryItCannotWriteIn) {
  // Even root can't create entries in /proc, so this refusal holds in every test environment.
  RunResult r = runWumbix("/proc", {"init"});
  EXPECT_EQ(r.out, "");
  // The reason's wording depends on the system, so only the prefix, the final newline and the
  // single line are checked.
  EXPECT_EQ(r.err.rfind("Error: could not initialize the workspace: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
  EXPECT_EQ(r.status, 9);
}

// With the extra argument 1 the node cache's write fails with "File too large"; init then removes
// its temporary directory, so dir ends up with no entries at all.
TEST(CommandLineTest, InitPastAFileSizeLimitFailsWithTheReasonAndLeavesNothing) {
  TempDir dir;
  RunResult r = runWumbix(dir.path(), {"init"}, "", 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Error: could not initialize the workspace: File too large\n");
  EXPECT_EQ(r.status, 9);
  EXPECT_EQ(entriesBelow(dir.path()), std::set<std::string>{});
}

// The names in dir itself, not below them.
std::set<std::string> topEntries(const fs::path& dir) {
  std::set<std::string> names;
  // filename() is a path; insert converts it to std::string.
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

// A kill at any step of init, as a crash or a power cut would bring: then either there is no
// workspace, nothing takes what is left for one and init makes it, or there is a whole one.
TEST(CommandLineTest, AnInitKilledAtAnyStepLeavesNoWorkspaceOrAWholeOne) {
  // For each kind of call, n picks which call of that kind is killed; n grows until a run ends on
  // its own, which shows init made fewer than n calls of that kind.
  for (const std::string kind : {"mkdir", "open", "write", "fsync", "rename"}) {
    int killed = 0;
    bool ended = false;
    for (int n = 1; n <= 20 && !ended; ++n) {
      SCOPED_TRACE("killed before " + kind + " " + std::to_string(n));
      TempDir dir;
      // The preparation preloads the kill library and names the call to kill as kind:n.
      RunResult init = runWumbixPrepared(dir.path(), {"init"}, "", [&] {
        preloadInThisProcess(WUMBIX_STEP_KILL_LIBRARY);
        setenv("WUMBIX_KILL_AT_CALL", (kind + ":" + std::to_string(n)).c_str(), 1);
      });
      // A status of -1 marks a run the library killed; any other means init finished.
      ended = init.status != -1;
      if (ended) {
        EXPECT_EQ(init.err, "");
        EXPECT_EQ(init.status, 0);
      } else {
        ++killed;
        // The rename is the only step that makes the state entry, so a run killed at any earlier
        // call leaves none.
        EXPECT_FALSE(dir.exists(".wumbix"));
        // A start refuses the directory, so the temporary leftover is not taken for a workspace; a
        // fresh init must still succeed beside it.
        RunResult start = runWumbix(dir.path(), {}, QUIT_WITHOUT_SAVING);
        EXPECT_EQ(start.out, "Wumbix is not initialized in: \n\"" + dir.path().string() + "\"\n");
        EXPECT_EQ(start.status, 9);
        init = runWumbix(dir.path(), {"init"});
        EXPECT_EQ(init.err, "");
        EXPECT_EQ(init.status, 0);
      }
      // The next init clears what the killed one left.
      EXPECT_EQ(topEntries(dir.path()), std::set<std::string>{".wumbix"});
      RunResult r = runWumbix(dir.path(), {}, QUIT_WITHOUT_SAVING);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
    }
    EXPECT_TRUE(ended) << kind << ": init made more calls than the test kills at";
    // At least one kill per kind shows that init really makes a call of that kind.
    EXPECT_GT(killed, 0) << kind;
  }
}

// A one-byte "connectome.new" put in place would replace every layer file.
TEST(CommandLineTest, EveryReaderRefusesACommittedSaveWhoseNewConnectomeIsNotADirectory) {
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  // A saving session leaves a layer file named ideas in connectome, whose content must survive the
  // refusals below.
  ASSERT_EQ(runWumbix(dir.path(), {}, "layer ideas\nnew plan\nq\ny\n").status, 0);
  dir.write(".wumbix/connectome.new", "x");
  // The commit marker beside a non-directory connectome.new stands for a save committed but not
  // finished.
  dir.write(".wumbix/save-commit");
  const std::string cache = dir.read(".wumbix/node-cache");
  const std::string ideas = dir.read(".wumbix/connectome/ideas");
  // A snapshot of every entry, to prove each refused reader changed nothing.
  const auto entries = entriesBelow(dir / ".wumbix");
  // The plain start, export and import each read the state and so each must refuse.
  for (std::vector<std::string> args :
       {std::vector<std::string>{},
        {"export"},
        {"import", "--type", "0", "--from", ".", "--layers", "L"}}) {
    SCOPED_TRACE(args.empty() ? "start" : args[0]);
    RunResult r = runWumbix(dir.path(), args, "q\ny\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err,
        "Error: Unable to finish the last save: \".wumbix/connectome.new\": Not a directory\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(entriesBelow(dir / ".wumbix"), entries);
    EXPECT_EQ(dir.read(".wumbix/node-cache"), cache);
    EXPECT_EQ(dir.read(".wumbix/connectome/ideas"), ideas);
    EXPECT_EQ(dir.read(".wumbix/connectome.new"), "x");
  }
}

// A state directory this user can't search (made by another user, say) tells nothing of a save
// to finish: every reader names the directory and the reason, and touches nothing. A committed
// save in one this user can search but not write is what can't be finished.
TEST(CommandLineTest, EveryReaderNamesAStateDirectoryItCantSearch) {
  // File modes bind nothing on an account that ignores them, so the test needs a user they apply
  // to.
  if (!canRunUnprivileged()) GTEST_SKIP() << "no user here that file modes apply to";
  struct Case {
    const char* label;
    std::filesystem::perms mode;
    bool committed;  // a save's new pair and its marker beside the state
    std::string err;
  };
  const std::string unreadable =
      "Error: Unable to read the state directory \".wumbix\": Permission denied\n";
  const std::vector<Case> cases = {
      {"no permission at all", std::filesystem::perms(0000), false, unreadable},
      {"read but no search", std::filesystem::perms(0400), false, unreadable},
      {"a committed save, read and write but no search", std::filesystem::perms(0600), true,
       unreadable},
      {"a committed save, no search", std::filesystem::perms(0000), true, unreadable},
      {"a committed save, no write", std::filesystem::perms(0500), true,
       "Error: Unable to finish the last save: Permission denied\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
    ASSERT_EQ(runWumbix(dir.path(), {}, "new plan\nq\ny\n").status, 0);
    if (c.committed) {
      // Builds a committed save by hand: a copied connectome.new, a copied node-cache.new and the
      // marker.
      std::filesystem::copy(dir / ".wumbix/connectome", dir / ".wumbix/connectome.new");
      dir.write(".wumbix/node-cache.new", dir.read(".wumbix/node-cache"));
      dir.write(".wumbix/save-commit");
    }
    // The tree passes to the unprivileged user, so the modes set below are the ones that user's
    // runs meet.
    handOverToUnprivileged(dir.path());
    const auto state = contentsBelow(dir / ".wumbix");
    for (std::vector<std::string> args :
         {std::vector<std::string>{},
          {"export"},
          {"import", "--type", "0", "--from", ".", "--layers", "L"}}) {
      SCOPED_TRACE(std::string(c.label) + ", " + (args.empty() ? "start" : args[0]));
      // The mode is set only for the run and put back to 0755 at once, so the snapshot check and
      // the next case can read the directory.
      std::filesystem::permissions(dir / ".wumbix", c.mode);
      RunResult r = runWumbixUnprivileged(dir.path(), args, "q\ny\n");
      std::filesystem::permissions(dir / ".wumbix", std::filesystem::perms(0755));
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(r.status, 9);
      EXPECT_EQ(contentsBelow(dir / ".wumbix"), state);
    }
  }
}

// The plain start and --repl with a trailing word both refuse an uninitialised directory on stdout
// with status 9 and create no state there.
TEST(CommandLineTest, ReplModesRefuseAnUninitialisedDirectory) {
  TempDir dir;
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--repl", "x"}}) {
    RunResult r = runWumbix(dir.path(), args, "help\n");
    EXPECT_EQ(r.out, "Wumbix is not initialized in: \n\"" + dir.path().string() + "\"\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 9);
    EXPECT_FALSE(dir.exists(".wumbix"));
  }
}

}  // namespace
