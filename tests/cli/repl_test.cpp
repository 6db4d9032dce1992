// The REPL's start-up, loop and end, run on the built binary with piped input.
#include "cli/repl.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/binary_runner.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test gets a fresh temporary directory prepared by the "init" command. If init fails, the
// assertion stops the test before its body runs.
class ReplTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0); }
  TempDir dir;
};

// With no input, the quit question is printed and the workspace is saved, with a clean exit.
TEST_F(ReplTest, EndOfInputQuitsThroughTheQuitQuestion) {
  RunResult r = runWumbix(dir.path(), {});
  EXPECT_EQ(r.out, startup(dir) + QUIT_QUESTION + SAVED);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(ReplTest, InformationWordsAnswerAndUnknownWordsDoNothing) {
  // The help words match in any letter case, and anything after a help word is ignored, so four
  // help texts appear. Unknown words, "Link a b" and the empty line print nothing. A leading space
  // before quit still asks the question.
  RunResult r = runWumbix(dir.path(), {"--repl"},
                          "help\nHelp\nHELP\n--help extra\nversion\n--version\n"
                          "bogus\nLink a b\n\n quit\nq\n");
  EXPECT_EQ(r.out, startup(dir) + HELP_TEXT + HELP_TEXT + HELP_TEXT + HELP_TEXT + VERSION_TEXT +
                       VERSION_TEXT + QUIT_QUESTION + SAVED);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST_F(ReplTest, OnlyAWholeQuitWordEndsTheLoop) {
  for (const char* word : {"q", "quit", "Quit", "Exit", "exit"}) {
    SCOPED_TRACE(word);
    // The expected output ends with the second question, so the trailing "version" line must never
    // run.
    RunResult r = runWumbix(dir.path(), {}, "quit \nn\n" + std::string(word) + "\nn\nversion\n");
    EXPECT_EQ(r.out, startup(dir) + QUIT_QUESTION + QUIT_QUESTION) << "nothing after the quit";
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(ReplTest, SuccessfulCommandRedrawsBeforeTheNextPrompt) {
  // "layer" succeeds, so the frame is drawn again before the next prompt; "help" only prints its
  // text.
  RunResult r = runWumbix(dir.path(), {}, "layer\nhelp\nq\nn\n");
  // Takes startup's text from the grey workspace path onward, which is the drawn frame and its
  // prompt.
  std::string frame = startup(dir).substr(startup(dir).find(GREY + dir.path().string()));
  EXPECT_EQ(r.out, startup(dir) + frame + HELP_TEXT + QUIT_QUESTION);
}

TEST_F(ReplTest, HistoryIsWrittenInTheEditorsFormat) {
  runWumbix(dir.path(), {}, "help\nversion\nq\nn\n");
  std::string history = dir.read(".wumbix/history.txt");
  // regex_match must cover the whole file: each entry, the quit word included, has exactly one
  // "### " line with a millisecond time and no other text.
  std::regex format(
      "### \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\nhelp\n"
      "### \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\nversion\n"
      "### \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\nq\n");
  EXPECT_TRUE(std::regex_match(history, format)) << history;
}

TEST_F(ReplTest, HistoryKeepsItsNewest128Entries) {
  std::string plain;
  // These 200 entries have no header lines.
  for (int i = 0; i < 200; ++i) plain += "entry " + std::to_string(i) + "\n";
  dir.write(".wumbix/history.txt", plain);
  ASSERT_EQ(runWumbix(dir.path(), {}, "q\nn\n").status, 0);
  std::vector<std::string> entries;
  std::istringstream lines(dir.read(".wumbix/history.txt"));
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 only tests whether the line starts with "### ", so header lines are
    // skipped.
    if (line.rfind("### ", 0) != 0) entries.push_back(line);
  }
  std::vector<std::string> expected;
  // The newest 127 old entries (73 to 199) plus the new "q" make 128.
  for (int i = 73; i < 200; ++i) expected.push_back("entry " + std::to_string(i));
  expected.push_back("q");
  EXPECT_EQ(entries, expected);
}

// A FIFO there would block the start, and the end's write would replace it.
TEST_F(ReplTest, AHistoryFileThatIsNotARegularFileIsNeitherReadNorWritten) {
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path& file);
    std::filesystem::file_type type;
    const char* reason;
  };
  // Each case pairs what is placed at the history path with the type it must still have afterwards
  // and the reason printed in the warning.
  const Case cases[] = {
      {"FIFO", [](const std::filesystem::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
       std::filesystem::file_type::fifo, "Not a regular file"},
      {"directory",
       [](const std::filesystem::path& file) { std::filesystem::create_directory(file); },
       std::filesystem::file_type::directory, "Is a directory"},
      {"link to a device",
       [](const std::filesystem::path& file) {
         std::filesystem::create_symlink("/dev/zero", file);
       },
       std::filesystem::file_type::symlink, "Not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir / ".wumbix/history.txt";
    // remove_all is needed because the previous case may have left a directory there.
    std::filesystem::remove_all(file);
    c.make(file);
    RunResult r = runWumbix(dir.path(), {}, "help\nq\nn\n");
    EXPECT_EQ(r.err,
              "Warning: the history was neither read nor written: \".wumbix/history.txt\": " +
                  std::string(c.reason) + "\n");
    EXPECT_EQ(r.status, 0);
    // symlink_status does not follow links, so the link case checks that the link itself is still
    // there.
    EXPECT_EQ(std::filesystem::symlink_status(file).type(), c.type);
    EXPECT_FALSE(dir.exists(".wumbix/history.txt.new"));
  }
}

// The permission bits of the entry at path, a link's target's.
unsigned modeOf(const std::filesystem::path& path) {
  // stat follows links, so this reads the target's bits; 07777 keeps the setuid, setgid and sticky
  // bits along with the permissions.
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A tree unpacked from an archive can hold such a link. What it leads to, outside the tree or in
// it, is no history of this workspace's; the end's write would replace it.
TEST_F(ReplTest, AHistoryFileThatIsASymbolicLinkIsNeitherReadNorWritten) {
  TempDir outside;
  std::string notes;
  for (int i = 1; i <= 200; ++i) notes += "line " + std::to_string(i) + "\n";
  outside.write("notes.txt", notes);
  // The mode is set to a known value, so any write through the link that changes the permissions
  // would show.
  std::filesystem::permissions(outside / "notes.txt", std::filesystem::perms(0644));
  dir.write(".wumbix/kept.txt", "earlier\n");
  const std::pair<const char*, std::filesystem::path> cases[] = {
      {"to a file outside the tree", outside / "notes.txt"},
      {"to a file beside it", "kept.txt"},
      {"to nothing", outside / "missing.txt"},
  };
  const std::filesystem::path file = dir / ".wumbix/history.txt";
  for (const auto& [name, target] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove(file);
    std::filesystem::create_symlink(target, file);
    RunResult r = runWumbix(dir.path(), {}, "help\nquit\nn\n");
    EXPECT_EQ(r.err,
              "Warning: the history was neither read nor written: \".wumbix/history.txt\": "
              "Not a regular file\n");
    EXPECT_EQ(r.status, 0);
    // The link keeps its target, the files it leads to keep their contents and mode, and the
    // dangling target is not created.
    EXPECT_EQ(std::filesystem::read_symlink(file), target);
    EXPECT_EQ(outside.read("notes.txt"), notes);
    EXPECT_EQ(modeOf(outside / "notes.txt"), 0644u);
    EXPECT_EQ(dir.read(".wumbix/kept.txt"), "earlier\n");
    EXPECT_FALSE(outside.exists("missing.txt"));
    EXPECT_FALSE(dir.exists(".wumbix/history.txt.new"));
  }
}

// The lock is only a name to lock on: a link there is neither followed to make a file nor
// opened, and the history is written all the same.
TEST_F(ReplTest, TheHistorysLockIsNeverMadeOrOpenedThroughASymbolicLink) {
  TempDir outside;
  outside.write("lock", "outside\n");
  std::filesystem::permissions(outside / "lock", std::filesystem::perms(0644));
  const std::filesystem::path lock = dir / ".wumbix/history.txt.lock";
  // One target exists and the other does not. Neither may be created or written, the history is
  // still written, and no warning is printed.
  for (const std::filesystem::path& target : {outside / "lock", outside / "made"}) {
    SCOPED_TRACE(target);
    std::filesystem::remove(lock);
    std::filesystem::create_symlink(target, lock);
    RunResult r = runWumbix(dir.path(), {}, "help\nquit\nn\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(outside.read("lock"), "outside\n");
    EXPECT_EQ(modeOf(outside / "lock"), 0644u);
    EXPECT_FALSE(outside.exists("made"));
    const std::string history = dir.read(".wumbix/history.txt");
    EXPECT_NE(history.find("\nhelp\n"), std::string::npos) << history;
  }
}

struct LoadFailure {
  const char* name;
  void (*damage)(const TempDir&);
  // Standard output is expected to hold only the progress lines, each ending in "\r".
  const char* out;
  const char* err;  // the whole of standard error: the cause, not whatever errno held before
};

// No init is run here except where a case runs it itself. Each run stops at load with status 9,
// and the "help" line is never read, so no history file appears.
TEST(ReplStartTest, LoadFailuresAreReportedThroughTheErrorPrinterWithTheirCause) {
  const LoadFailure cases[] = {
      {"node cache of another version",
       [](const TempDir& d) {
         // The header is one the start does not accept.
         d.write(".wumbix/node-cache", std::string("0.1,") + std::string(16, '\0') + "\n");
         d.mkdir(".wumbix/connectome");
       },
       "Loading node cache...\r", "Error: Unable to load node cache.\n: Invalid argument\n"},
      {"empty node cache",
       [](const TempDir& d) {
         d.write(".wumbix/node-cache");
         d.mkdir(".wumbix/connectome");
       },
       "Loading node cache...\r", "Error: Unable to load node cache.\n: Invalid argument\n"},
      {"state directory is a plain file", [](const TempDir& d) { d.write(".wumbix", "x"); },
       "Loading node cache...\r", "Error: Unable to load node cache.\n: Not a directory\n"},
      {"no node-cache file", [](const TempDir& d) { d.mkdir(".wumbix/connectome"); },
       "Loading node cache...\r",
       "Error: Unable to load node cache.\n: No such file or directory\n"},
      {"node cache is a directory", [](const TempDir& d) { d.mkdir(".wumbix/node-cache"); },
       "Loading node cache...\r", "Error: Unable to load node cache.\n: Is a directory\n"},
      {"connectome directory missing",
       [](const TempDir& d) {
         // init builds a full workspace first, so the node cache loads and only the connectome
         // step fails.
         ASSERT_EQ(runWumbix(d.path(), {"init"}).status, 0);
         std::filesystem::remove(d / ".wumbix/connectome");
       },
       "Loading node cache...\rLoading connectome...\r",
       "Error: Unable to load connectome.\n: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.damage(dir);
    RunResult r = runWumbix(dir.path(), {}, "help\n");
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 9);
    EXPECT_FALSE(dir.exists(".wumbix/history.txt"));
  }
}

// A copy cut short: read as a cache without records, the next save would drop the records of the
// layers and abstract doodles for good. The start refuses it as it refuses an empty one.
TEST(ReplStartTest, ANodeCacheCutInsideItsHeaderIsRefusedAndNothingIsWritten) {
  TempDir dir;
  dir.write("notes.txt", "n\n");
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  ASSERT_EQ(runWumbix(dir.path(), {}, "layer ideas\nnew plan\nq\ny\n").status, 0);
  const std::string saved = dir.read(".wumbix/node-cache");
  // The save must be long enough to hold the cut points below.
  ASSERT_GT(saved.size(), 30u);
  struct Case {
    std::size_t size;
    bool refused;
  };
  // 21 bytes and more hold the whole header: the records cut short load as far as they go.
  const Case cases[] = {{0, true}, {10, true}, {20, true}, {21, false}, {saved.size() - 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("cut at " + std::to_string(c.size) + " bytes");
    dir.write(".wumbix/node-cache", saved.substr(0, c.size));
    // contentsBelow is taken before the run, so a refused start can be shown to leave every file
    // under .wumbix as it was.
    const auto before = contentsBelow(dir / ".wumbix");
    // The input asks for a save and then quits with yes, so an accepted cache is written back.
    RunResult r = runWumbix(dir.path(), {}, "save\nq\ny\n");
    if (c.refused) {
      EXPECT_EQ(r.out, "Loading node cache...\r");
      EXPECT_EQ(r.err, "Error: Unable to load node cache.\n: Invalid argument\n");
      EXPECT_EQ(r.status, 9);
      EXPECT_EQ(contentsBelow(dir / ".wumbix"), before);
    } else {
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0);
      EXPECT_NE(r.out.find(SAVED), std::string::npos) << r.out;
    }
  }
}

// The start refuses such a workspace rather than load the layer empty and save that over it.
TEST(ReplStartTest, ALayerFileThatCannotBeReadSurvivesAStartAndAQuitAnsweredYes) {
  struct Case {
    const char* name;
    void (*damage)(const std::filesystem::path& file);
    const char* reason;
  };
  const Case cases[] = {
      {"no permission",
       [](const std::filesystem::path& file) {
         std::filesystem::permissions(file, std::filesystem::perms::none);
       },
       "Permission denied"},
      {"read error",  // opens, then every read fails
       [](const std::filesystem::path& file) {
         std::filesystem::remove(file);
         std::filesystem::create_symlink("/proc/self/mem", file);
       },
       "Input/output error"},
      // It would block the start for ever.
      {"FIFO",
       [](const std::filesystem::path& file) {
         std::filesystem::remove(file);
         ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
       },
       "Not a regular file"},
      // It would grow the reader without end.
      {"link to a device",
       [](const std::filesystem::path& file) {
         std::filesystem::remove(file);
         std::filesystem::create_symlink("/dev/zero", file);
       },
       "Not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The permission case is skipped for root, because root can read the file anyway.
    if (std::string(c.reason) == "Permission denied" && geteuid() == 0) continue;  // root reads
    TempDir dir;
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
    ASSERT_EQ(runWumbix(dir.path(), {}, "layer ideas\nnew plan\nq\ny\n").status, 0);
    const std::filesystem::path file = dir / ".wumbix/connectome/ideas";
    c.damage(file);
    const std::string cache = dir.read(".wumbix/node-cache");
    const auto entries = entriesBelow(dir / ".wumbix");

    // A start that went through would add "other" and save it; the refusal must leave the cache
    // and the entries under .wumbix untouched.
    RunResult r = runWumbix(dir.path(), {}, "new other\nsave\nq\ny\n");
    EXPECT_EQ(r.out, "Loading node cache...\rLoading connectome...\r");
    EXPECT_EQ(r.err, "Error: Unable to load layer file \".wumbix/connectome/ideas\": " +
                         std::string(c.reason) + "\n");
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(dir.read(".wumbix/node-cache"), cache);
    EXPECT_EQ(entriesBelow(dir / ".wumbix"), entries);
    // The damaged file is still there, as whichever kind of file its case left.
    EXPECT_TRUE(std::filesystem::is_symlink(file) || std::filesystem::is_regular_file(file) ||
                std::filesystem::is_fifo(file));
  }
}

}  // namespace

namespace {

// A save cut short after writing its new pair beside the old one, with or without its commit.
TEST(ReplStartTest, AStartFinishesACommittedSaveAndDiscardsAnUncommittedOne) {
  for (bool committed : {true, false}) {
    SCOPED_TRACE(committed ? "committed" : "not committed");
    TempDir dir;
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
    ASSERT_EQ(runWumbix(dir.path(), {}, "layer ideas\nnew plan\nq\ny\n").status, 0);
    const std::string oldCache = dir.read(".wumbix/node-cache");
    // Appends one record, and the new ideas layer links "plan" with "later", so the test can tell
    // which pair is in use.
    const std::string newCache = oldCache + ".wumbix/later,1\n";
    std::filesystem::copy(dir / ".wumbix/connectome", dir / ".wumbix/connectome.new");
    dir.write(".wumbix/connectome.new/ideas", "plan,later\nlater,plan\n");
    dir.write(".wumbix/node-cache.new", newCache);
    // The empty commit marker is what separates a finished save from an unfinished one.
    if (committed) dir.write(".wumbix/save-commit");

    RunResult r = runWumbix(dir.path(), {}, "q\nn\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // A committed pair replaces the old one; an uncommitted pair is dropped. In both cases the
    // .new entries and the marker are removed.
    EXPECT_EQ(dir.read(".wumbix/node-cache"), committed ? newCache : oldCache);
    EXPECT_EQ(dir.read(".wumbix/connectome/ideas").find("later") != std::string::npos, committed);
    EXPECT_EQ(entriesBelow(dir / ".wumbix").count("connectome.new"), 0u);
    EXPECT_EQ(entriesBelow(dir / ".wumbix").count("node-cache.new"), 0u);
    EXPECT_EQ(entriesBelow(dir / ".wumbix").count("save-commit"), 0u);
  }
}

}  // namespace

namespace {

// Starts wumbix in a pseudo-terminal where no file can grow past limit bytes, so saves fail.
std::unique_ptr<PtySession> startWithFileSizeLimit(const std::filesystem::path& dir, rlim_t limit) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit lowered = saved;
  // Only the soft limit is lowered; the hard limit is untouched, so the test process can raise the
  // soft limit back afterwards.
  lowered.rlim_cur = limit;
  // Both are inherited by the child: the write fails with EFBIG instead of killing the program.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &lowered);
  auto pty = std::make_unique<PtySession>(dir);
  // The limit goes back before any test writes its own files.
  setrlimit(RLIMIT_FSIZE, &saved);
  return pty;
}

// Ctrl-D on a terminal ends one read only: a session whose save failed stays to be saved later.
TEST(ReplTerminalTest, ASaveThatFailsAtCtrlDKeepsTheRepl) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  std::unique_ptr<PtySession> pty = startWithFileSizeLimit(dir.path(), 1);
  // Terminal output ends lines with "\r\n", which the expected messages below keep.
  ASSERT_TRUE(pty->expect(PROMPT)) << pty->output();
  pty->send("new idea\r");
  ASSERT_TRUE(pty->expect(PROMPT)) << pty->unmatched();
  // With a one-byte limit, the save after "y" fails. The REPL reports the error and the quit's
  // status 9, then prompts again instead of exiting.
  pty->send(CTRL_D);
  ASSERT_TRUE(pty->expect(QUIT_QUESTION)) << pty->unmatched();
  pty->send("y\r");
  ASSERT_TRUE(pty->expect("Error: could not save the workspace: File too large\r\n"))
      << testing::PrintToString(pty->unmatched());
  ASSERT_TRUE(pty->expect("quit: Failed with error 9\r\n")) << pty->unmatched();
  ASSERT_TRUE(pty->expect(PROMPT)) << testing::PrintToString(pty->unmatched());
  pty->send(CTRL_D);
  ASSERT_TRUE(pty->expect(QUIT_QUESTION)) << pty->unmatched();
  // Answering no quits without saving, and the process exits with status 0.
  pty->send("n\r");
  EXPECT_EQ(pty->wait(), 0) << pty->output();
}

}  // namespace
