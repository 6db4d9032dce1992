// Ctrl-C, hangups and terminates while the REPL runs on a terminal: the built program in a
// pseudo-terminal.
#include "cli/interrupt.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/types.h"
#include "tests/support/binary_runner.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string MISSING_QUESTION = "Does nothing by default. [1]/2/3 ";

class InterruptTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  }

  // Saves, then leaves without saving again; the program must still be running to do so.
  void saveAndLeave(PtySession& pty) {
    pty.send("save\r");
    ASSERT_TRUE(pty.expect("Wumbix Saved")) << pty.unmatched();
    ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
    pty.send("q\r");
    ASSERT_TRUE(pty.expect(QUIT_QUESTION)) << pty.unmatched();
    pty.send("n\r");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
  }

  // A question cancelled by Ctrl-C: the program ends the line first, so that what follows starts
  // afresh, and shows the prompt again. The terminal's own "^C" echo is left out: the kernel
  // flushes the terminal's output at the signal, so under load the echo may come after the line
  // end, or be lost.
  void expectCancelled(PtySession& pty) {
    const std::size_t from = pty.output().size() - pty.unmatched().size();
    ASSERT_TRUE(pty.expect(PROMPT)) << testing::PrintToString(pty.unmatched());
    std::string after = pty.output().substr(from);
    for (std::size_t at; (at = after.find("^C")) != std::string::npos;) after.erase(at, 2);
    EXPECT_EQ(after.substr(0, 2), "\r\n") << testing::PrintToString(after);
  }

  std::multiset<std::string> records() const {
    std::string text = dir.read(NODE_CACHE_PATH);
    return linesOf(text.size() < 21 ? "" : text.substr(21));
  }

  TempDir dir;
};

TEST_F(InterruptTest, CtrlCAtTheQuitQuestionSavesNothingAndStaysInTheRepl) {
  // Asked by the quit word and by the end of input alike.
  for (const std::string& quit : {std::string("q\r"), CTRL_D}) {
    SCOPED_TRACE(quit == CTRL_D ? "Ctrl-D" : "q");
    PtySession pty(dir.path());
    ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
    pty.send("new idea\r");
    ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
    pty.send(quit);
    ASSERT_TRUE(pty.expect(QUIT_QUESTION)) << pty.unmatched();
    pty.send(CTRL_C);
    expectCancelled(pty);
    // Nothing was saved since the start, so no such line can have come before the prompt.
    EXPECT_EQ(pty.output().find("Saved"), std::string::npos) << pty.output();
    EXPECT_EQ(pty.output().find("Failed"), std::string::npos) << pty.output();
    EXPECT_EQ(records().count(".wumbix/idea,1"), 0u) << "the cancelled question saved";
    saveAndLeave(pty);
    EXPECT_EQ(records().count(".wumbix/idea,1"), 1u);
    fs::remove(dir / ".wumbix/history.txt");
    ASSERT_EQ(runWumbix(dir.path(), {}, "delete idea\nq\ny\n").status, 0);
  }
}

TEST_F(InterruptTest, CtrlCAtTheMissingFilesMenuDeletesNothing) {
  dir.write("a.txt", "a");
  ASSERT_EQ(runWumbix(dir.path(), {}, "layer ideas\nnew plan\nlink a.txt plan\nq\ny\n").status, 0);
  fs::remove(dir / "a.txt");
  PtySession pty(dir.path());
  ASSERT_TRUE(pty.expect(MISSING_QUESTION)) << pty.output();
  pty.send(CTRL_C);
  expectCancelled(pty);
  saveAndLeave(pty);
  EXPECT_EQ(records().count("a.txt,0"), 1u) << "the doodle of the missing file is kept as it was";
  EXPECT_NE(dir.read(CONNECTOME_DIR / "ideas").find("a.txt"), std::string::npos);
}

TEST_F(InterruptTest, CtrlCAtTheMergeQuestionMergesNothing) {
  dir.write("a.txt", "a");
  dir.write("b.txt", "b");
  PtySession pty(dir.path());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
  pty.send("select a.txt b.txt\r");
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  pty.send("merge N\r");
  ASSERT_TRUE(pty.expect("Continue? y/n: ")) << pty.unmatched();
  pty.send(CTRL_C);
  expectCancelled(pty);
  EXPECT_EQ(dir.read("a.txt"), "a");
  EXPECT_EQ(dir.read("b.txt"), "b");
  EXPECT_FALSE(dir.exists("N"));
  saveAndLeave(pty);
  EXPECT_EQ(records().count("a.txt,0"), 1u);
  EXPECT_EQ(records().count("N,0"), 0u);
}

// ---------------------------------------------------------------------------------------------
// Hangup and terminate

const std::string SAVED = "\rSaving Wumbix...  \r\r                \rWumbix Saved";
const std::string TOO_LARGE = "Error: could not save the workspace: File too large";

// The program started with every file it writes capped at limit bytes, so that saves fail.
std::unique_ptr<PtySession> startLimited(const fs::path& dir, rlim_t limit) {
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit lowered = saved;
  lowered.rlim_cur = limit;
  setrlimit(RLIMIT_FSIZE, &lowered);
  auto pty = std::make_unique<PtySession>(dir);
  setrlimit(RLIMIT_FSIZE, &saved);
  return pty;
}

// How a test ends the session: closing the terminal, or one of the two signals sent.
enum class Ending { CLOSED_TERMINAL, HANGUP, TERMINATE };

const char* nameOf(Ending ending) {
  switch (ending) {
    case Ending::CLOSED_TERMINAL:
      return "terminal closed";
    case Ending::HANGUP:
      return "SIGHUP";
    case Ending::TERMINATE:
      return "SIGTERM";
  }
  return "";
}

void end(PtySession& pty, Ending ending) {
  if (ending == Ending::CLOSED_TERMINAL) pty.hangUp();
  if (ending == Ending::HANGUP) pty.signal(SIGHUP);
  if (ending == Ending::TERMINATE) pty.signal(SIGTERM);
}

int statusOf(Ending ending) { return ending == Ending::TERMINATE ? 128 + SIGTERM : 128 + SIGHUP; }

class EndingSignalTest : public InterruptTest {
 protected:
  // Starts the program and makes the doodle x, which only a save keeps.
  void startWithX(PtySession& pty) {
    ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
    pty.send("new x\r");
    ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  }
};

TEST_F(EndingSignalTest, AtThePromptTheSessionIsSavedAndItsHistoryWritten) {
  struct Case {
    Ending ending;
    std::string term;
  };
  // A terminal that can't be edited on is read without readline; the prompt shows no colour.
  const Case cases[] = {{Ending::CLOSED_TERMINAL, "xterm"},
                        {Ending::HANGUP, "xterm"},
                        {Ending::TERMINATE, "xterm"},
                        {Ending::TERMINATE, "dumb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(nameOf(c.ending)) + " on " + c.term);
    TempDir fresh;
    ASSERT_EQ(runWumbix(fresh.path(), {"init"}).status, 0);
    PtySession pty(fresh.path(), {}, {{"TERM", c.term}});
    const std::string prompt = c.term == "dumb" ? "<wumbix> " : PROMPT;
    ASSERT_TRUE(pty.expect(prompt)) << pty.output();
    pty.send("new x\r");
    ASSERT_TRUE(pty.expect(prompt)) << pty.unmatched();
    // A half-typed line is dropped, as a closed terminal would drop it.
    pty.send("new y");
    ASSERT_TRUE(pty.expect("new y")) << pty.unmatched();
    end(pty, c.ending);
    if (c.ending != Ending::CLOSED_TERMINAL) {
      ASSERT_TRUE(pty.expect(SAVED + "\r\n")) << testing::PrintToString(pty.unmatched());
      // readline gave the terminal back before the save; the program's end changes it no more.
      std::optional<termios> modes = pty.terminalModes();
      ASSERT_TRUE(modes);
      EXPECT_TRUE(modes->c_lflag & ICANON);
      EXPECT_TRUE(modes->c_lflag & ECHO);
      EXPECT_TRUE(modes->c_lflag & ISIG);
    }
    EXPECT_EQ(pty.wait(), statusOf(c.ending)) << testing::PrintToString(pty.output());
    std::multiset<std::string> saved = linesOf(fresh.read(NODE_CACHE_PATH));
    EXPECT_EQ(saved.count(".wumbix/x,1"), 1u);
    EXPECT_EQ(saved.count(".wumbix/y,1"), 0u);
    std::multiset<std::string> history = linesOf(fresh.read(".wumbix/history.txt"));
    EXPECT_EQ(history.count("new x"), 1u);
    EXPECT_EQ(history.count("new y"), 0u);
  }
}

TEST_F(EndingSignalTest, AQuestionWaitingIsCancelledAndTheSessionSaved) {
  using Records = std::multiset<std::string>;
  struct Case {
    const char* name;
    std::function<void(TempDir&)> prepare;
    std::string keys;  // typed after "new x" at the first prompt; none: asked before it
    std::string question;
    Ending ending;
    // The answer that changes nothing was taken.
    std::function<void(const TempDir&, const Records&)> check;
  };
  const Case cases[] = {
      {"quit", [](TempDir&) {}, "q\r", QUIT_QUESTION, Ending::HANGUP,
       [](const TempDir&, const Records&) {}},
      {"merge",
       [](TempDir& d) {
         d.write("a.txt", "a");
         d.write("b.txt", "b");
       },
       "select a.txt b.txt\rmerge N\r", "Continue? y/n: ", Ending::TERMINATE,
       [](const TempDir& d, const Records& saved) {
         EXPECT_EQ(d.read("a.txt"), "a");
         EXPECT_EQ(d.read("b.txt"), "b");
         EXPECT_FALSE(d.exists("N"));
         EXPECT_EQ(saved.count("N,0"), 0u);
       }},
      {"missing files",
       [](TempDir& d) {
         d.write("gone.txt", "g");
         ASSERT_EQ(
             runWumbix(d.path(), {}, "layer ideas\nnew plan\nlink gone.txt plan\nq\ny\n").status,
             0);
         fs::remove(d / "gone.txt");
       },
       "", MISSING_QUESTION, Ending::CLOSED_TERMINAL,
       [](const TempDir&, const Records& saved) { EXPECT_EQ(saved.count("gone.txt,0"), 1u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir fresh;
    ASSERT_EQ(runWumbix(fresh.path(), {"init"}).status, 0);
    c.prepare(fresh);
    PtySession pty(fresh.path());
    if (!c.keys.empty()) {
      startWithX(pty);
      pty.send(c.keys);
    }
    ASSERT_TRUE(pty.expect(c.question)) << testing::PrintToString(pty.unmatched());
    end(pty, c.ending);
    EXPECT_EQ(pty.wait(), statusOf(c.ending)) << testing::PrintToString(pty.output());
    Records saved = linesOf(fresh.read(NODE_CACHE_PATH));
    EXPECT_EQ(saved.count(".wumbix/x,1"), c.keys.empty() ? 0u : 1u);
    c.check(fresh, saved);
  }
}

TEST_F(EndingSignalTest, ACommandRunningWhenTheSignalComesEndsFirst) {
  // An editor that waits for a line typed on the terminal, which has it while it runs.
  TempDir tools;
  tools.write("editor",
              "#!/bin/sh\nprintf 'editing\\n'\nread answer\nprintf 'edited\\n' > \"$1\"\n");
  fs::permissions(tools / "editor", fs::perms::owner_all);
  PtySession pty(dir.path(), {}, {{"EDITOR", shellQuoted((tools / "editor").string())}});
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
  pty.send("text notes.md\r");
  ASSERT_TRUE(pty.expect("editing")) << pty.unmatched();
  pty.signal(SIGTERM);
  pty.send("done\r");
  EXPECT_EQ(pty.wait(), 128 + SIGTERM) << testing::PrintToString(pty.output());
  EXPECT_EQ(dir.read("notes.md"), "edited\n");
  EXPECT_EQ(records().count("notes.md,0"), 1u);
}

TEST_F(EndingSignalTest, AFailedSaveExitsNineAndChangesNothing) {
  const std::string cache = dir.read(NODE_CACHE_PATH);
  for (Ending ending : {Ending::CLOSED_TERMINAL, Ending::TERMINATE}) {
    SCOPED_TRACE(nameOf(ending));
    std::unique_ptr<PtySession> pty = startLimited(dir.path(), 1);
    startWithX(*pty);
    end(*pty, ending);
    // Asked nothing: nobody may be there to answer.
    if (ending == Ending::TERMINATE) {
      ASSERT_TRUE(pty->expect(TOO_LARGE + "\r\n")) << testing::PrintToString(pty->unmatched());
    }
    EXPECT_EQ(pty->wait(), FAILED) << testing::PrintToString(pty->output());
    EXPECT_EQ(pty->output().find(QUIT_QUESTION), std::string::npos);
    EXPECT_EQ(dir.read(NODE_CACHE_PATH), cache);
  }
}

// The program with a terminal for standard input (its controlling terminal) and pipes for its
// output, or with a pipe for standard input too: the output's reader is the test's.
class PipedOutput {
 public:
  static constexpr std::chrono::seconds TIMEOUT{10};

  PipedOutput(const fs::path& dir, bool terminalInput, rlim_t fileSizeLimit = RLIM_INFINITY) {
    int master = -1, slave = -1;
    int in[2], out[2], err[2];
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(in) || pipe(out) ||
        pipe(err)) {
      return;
    }
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      ioctl(slave, TIOCSCTTY, 0);
      dup2(terminalInput ? slave : in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {master, slave, in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      rlimit limit{fileSizeLimit, fileSizeLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
      execWumbix(dir, {});
    }
    if (pid > 0) child_ = ChildProcess(pid);
    master_ = master;
    input_ = terminalInput ? master : in[1];
    out_ = out[0];
    err_ = err[0];
    for (int fd : {slave, in[0], out[1], err[1]}) close(fd);
    if (terminalInput) close(in[1]);
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~PipedOutput() {
    child_.stop();
    for (int fd : {master_, input_, out_, err_}) {
      if (fd >= 0) close(fd);
    }
  }
  PipedOutput(const PipedOutput&) = delete;
  PipedOutput& operator=(const PipedOutput&) = delete;

  bool started() const { return child_.started(); }
  void send(const std::string& bytes) { (void)!write(input_, bytes.data(), bytes.size()); }
  // Reads standard output until its text holds marker count times (at most TIMEOUT).
  bool expectOut(const std::string& marker, int count = 1) {
    auto deadline = Clock::now() + TIMEOUT;
    while (true) {
      std::size_t found = 0;
      for (std::size_t at = out.find(marker); at != std::string::npos;
           at = out.find(marker, at + 1)) {
        ++found;
      }
      if (found >= static_cast<std::size_t>(count)) return true;
      int left = millisecondsLeft(deadline);
      if (left == 0 || !readSome(out_, out, left)) return false;
    }
  }
  // The reader of standard output goes away.
  void closeOutput() {
    close(out_);
    out_ = -1;
  }
  void signal(int number) { child_.signal(number); }
  // Reads what is left and waits for the end (at most TIMEOUT); the raw wait status, or -1 when
  // the program did not end in time.
  int wait() {
    std::optional<int> status = child_.waitUntil(Clock::now() + TIMEOUT, [this](int milliseconds) {
      readSome(out_, out, milliseconds / 2);
      readSome(err_, err, milliseconds / 2);
      drainTerminal();
    });
    if (!status) return -1;
    while (readSome(out_, out, 0) || readSome(err_, err, 0)) {
    }
    return *status;
  }

  std::string out, err;

 private:
  // Reads once, waiting at most timeoutMs; false when nothing came or the output has ended.
  static bool readSome(int fd, std::string& text, int timeoutMs) {
    if (fd < 0) return false;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  // The terminal's echo is nobody's concern here, but must not fill up.
  void drainTerminal() {
    std::string echo;
    while (readSome(master_, echo, 0)) echo.clear();
  }

  ChildProcess child_;
  int master_ = -1, input_ = -1, out_ = -1, err_ = -1;
};

TEST_F(EndingSignalTest, AnOutputWhoseReaderIsGoneStopsNeitherTheSaveNorTheEnd) {
  PipedOutput wumbix(dir.path(), true);
  ASSERT_TRUE(wumbix.started());
  ASSERT_TRUE(wumbix.expectOut(PROMPT)) << testing::PrintToString(wumbix.out);
  wumbix.send("new x\r");
  ASSERT_TRUE(wumbix.expectOut(PROMPT, 2)) << testing::PrintToString(wumbix.out);
  // As a pipe's reader on the same terminal goes when that terminal is closed.
  wumbix.closeOutput();
  wumbix.signal(SIGHUP);
  int status = wumbix.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGHUP);
  EXPECT_EQ(records().count(".wumbix/x,1"), 1u);
}

TEST_F(EndingSignalTest, AFailedSaveIsReportedOnStandardError) {
  PipedOutput wumbix(dir.path(), true, 1);
  ASSERT_TRUE(wumbix.started());
  ASSERT_TRUE(wumbix.expectOut(PROMPT)) << testing::PrintToString(wumbix.out);
  wumbix.signal(SIGTERM);
  int status = wumbix.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), FAILED);
  EXPECT_EQ(wumbix.err, TOO_LARGE + "\n");
  const std::string tail = "\rSaving Wumbix...  \r\r                \r";
  ASSERT_GE(wumbix.out.size(), tail.size());
  EXPECT_EQ(wumbix.out.substr(wumbix.out.size() - tail.size()), tail);
}

TEST_F(EndingSignalTest, OffATerminalBothSignalsEndTheProgramAtOnce) {
  for (int number : {SIGHUP, SIGTERM}) {
    SCOPED_TRACE(strsignal(number));
    PipedOutput wumbix(dir.path(), false);
    ASSERT_TRUE(wumbix.started());
    wumbix.send("new x\n");
    ASSERT_TRUE(wumbix.expectOut("layermask", 2)) << testing::PrintToString(wumbix.out);
    wumbix.signal(number);
    int status = wumbix.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << testing::PrintToString(wumbix.out);
    EXPECT_EQ(WTERMSIG(status), number);
    EXPECT_EQ(records().count(".wumbix/x,1"), 0u);
  }
}

}  // namespace
