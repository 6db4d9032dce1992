// The line editor in a terminal: the built program run in a pseudo-terminal.
#include <gtest/gtest.h>
#include <termios.h>

#include <optional>
#include <string>

#include "tests/support/binary_runner.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string VERSION_LINE = "wumbix cli 2025.alpha.5\r\n";
const std::string UP = "\x1b[A";
const std::string CLEAR_SCREEN = "\033c\033[H\033[2J\033[0m";

class LineEditorPtyTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  }

  // Ends the program from its prompt the way a user does, declining to save; the question must
  // wait for that answer.
  void quit(PtySession& pty) {
    pty.send(CTRL_D);
    ASSERT_TRUE(pty.expect(QUIT_QUESTION)) << pty.unmatched();
    pty.send("n\n");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
    EXPECT_EQ(pty.unmatched().find("Saved"), std::string::npos) << pty.unmatched();
  }

  TempDir dir;
};

TEST_F(LineEditorPtyTest, TypedLineRunsAfterThePromptAndCtrlDEnds) {
  // A terminal that can't be edited on gets plain lines, and a prompt and frames without the
  // escape sequences it would show as text.
  struct Case {
    std::string term;
    std::string clear;  // the screen's clearing and the frame's colour before the first frame
    std::string prompt;
  };
  const Case cases[] = {
      {"xterm", CLEAR_SCREEN + GREY, PROMPT},
      {"dumb", "", "<wumbix> "},
      {"emacs", "", "<wumbix> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    PtySession pty(dir.path(), {}, {{"TERM", c.term}});
    ASSERT_TRUE(pty.started());
    ASSERT_TRUE(pty.expect(BLANKING + c.clear + dir.path().string() + "\r\n"))
        << testing::PrintToString(pty.output());
    ASSERT_TRUE(pty.expect(c.prompt)) << pty.output();
    if (c.clear.empty()) {
      EXPECT_EQ(pty.output().find('\x1b'), std::string::npos) << pty.output();
    }
    pty.send("version\r");
    EXPECT_TRUE(pty.expect(VERSION_LINE)) << pty.unmatched();
    ASSERT_TRUE(pty.expect(c.prompt)) << pty.unmatched();
    quit(pty);
  }
}

TEST_F(LineEditorPtyTest, PromptAndQuestionsStartOnALineOfTheirOwn) {
  const std::string refreshed = "Refresh Complete        \r";
  struct Case {
    std::string term;
    std::string clearLine;  // what takes the progress text off the prompt's line
    std::string prompt;
  };
  const Case cases[] = {
      {"xterm", "\r\x1b[K", PROMPT},
      {"dumb", "\r" + std::string(refreshed.size() - 1, ' ') + "\r", "<wumbix> "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    PtySession pty(dir.path(), {}, {{"TERM", c.term}});
    ASSERT_TRUE(pty.expect(c.prompt)) << pty.output();
    pty.send("refresh\r");
    ASSERT_TRUE(pty.expect(refreshed + c.clearLine + c.prompt))
        << testing::PrintToString(pty.unmatched());
    // Ctrl-D as the answer saves, on the line after the question.
    pty.send("quit \r");
    ASSERT_TRUE(pty.expect(QUIT_QUESTION)) << pty.unmatched();
    pty.send(CTRL_D);
    ASSERT_TRUE(pty.expect("\r\n\rSaving Wumbix...")) << testing::PrintToString(pty.unmatched());
    ASSERT_TRUE(pty.expect("Wumbix Saved\r\n" + c.prompt))
        << testing::PrintToString(pty.unmatched());
    // Ctrl-D at the prompt asks the question on a line of its own.
    pty.send(CTRL_D);
    ASSERT_TRUE(pty.expect("\r\n" + QUIT_QUESTION)) << testing::PrintToString(pty.unmatched());
    pty.send("n\n");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
  }
}

TEST_F(LineEditorPtyTest, UpRecallsThePreviousLine) {
  PtySession pty(dir.path());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
  pty.send("version\r");
  ASSERT_TRUE(pty.expect(VERSION_LINE)) << pty.unmatched();
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  pty.send(UP);
  ASSERT_TRUE(pty.expect("version")) << pty.unmatched();
  pty.send("\r");
  EXPECT_TRUE(pty.expect(VERSION_LINE)) << pty.unmatched();
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  quit(pty);
}

TEST_F(LineEditorPtyTest, CtrlCDropsTheLineAndShowsAFreshPrompt) {
  PtySession pty(dir.path());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
  pty.send("vers");
  ASSERT_TRUE(pty.expect("vers"));
  pty.send(CTRL_C);
  // The editor writes "^C\r\n"; the terminal puts its own "\r" before the line feed.
  ASSERT_TRUE(pty.expect("^C\r\r\n" + PROMPT)) << testing::PrintToString(pty.unmatched());
  // The dropped text is gone: what follows is a line of its own.
  pty.send("version\r");
  EXPECT_TRUE(pty.expect(VERSION_LINE)) << pty.unmatched();
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  quit(pty);
  EXPECT_EQ(dir.read(".wumbix/history.txt").substr(28), "version\n");
}

// The terminal's modes while a line is edited: Ctrl-C and Ctrl-\ reach the editor as bytes and
// Ctrl-S is no flow control, but the suspend key keeps its signal.
void expectEditingModes(const std::optional<termios>& editing) {
  ASSERT_TRUE(editing);
  EXPECT_TRUE(editing->c_lflag & ISIG);
  EXPECT_EQ(editing->c_cc[VINTR], _POSIX_VDISABLE);
  EXPECT_EQ(editing->c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(editing->c_cc[VSUSP], CTRL_Z[0]);
  EXPECT_FALSE(editing->c_iflag & IXON);
  EXPECT_FALSE(editing->c_lflag & ICANON);
}

TEST_F(LineEditorPtyTest, EditingTakesCtrlSAndCtrlCAsKeysAndQuestionsGetTheTerminalBack) {
  PtySession pty(dir.path());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
  expectEditingModes(pty.terminalModes());

  pty.send(CTRL_D);
  ASSERT_TRUE(pty.expect(QUIT_QUESTION)) << pty.unmatched();
  std::optional<termios> asking = pty.terminalModes();
  ASSERT_TRUE(asking);
  EXPECT_TRUE(asking->c_lflag & ISIG);
  EXPECT_EQ(asking->c_cc[VINTR], CTRL_C[0]);
  EXPECT_TRUE(asking->c_iflag & IXON);
  EXPECT_TRUE(asking->c_lflag & ICANON);
  EXPECT_TRUE(asking->c_lflag & ECHO);
  pty.send("n\n");
  EXPECT_EQ(pty.wait(), 0) << pty.output();
}

TEST_F(LineEditorPtyTest, CtrlBackslashAtThePromptDoesNothing) {
  PtySession pty(dir.path());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
  pty.send("vers");
  ASSERT_TRUE(pty.expect("vers")) << pty.unmatched();
  pty.send("\x1c");
  pty.send("ion\r");
  EXPECT_TRUE(pty.expect(VERSION_LINE)) << testing::PrintToString(pty.unmatched());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  quit(pty);
}

// Started with no shell to stop it (here, alone in a session of its own), the program goes on:
// the "^Z" readline wrote is cleared, and the prompt and the line are shown again.
TEST_F(LineEditorPtyTest, CtrlZWithNoShellToStopTheProgramLeavesTheLineAsItWas) {
  PtySession pty(dir.path());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
  pty.send("vers");
  ASSERT_TRUE(pty.expect("vers")) << pty.unmatched();
  pty.send(CTRL_Z);
  ASSERT_TRUE(pty.expect("\r\x1b[K" + PROMPT + "vers")) << testing::PrintToString(pty.unmatched());
  pty.send("ion\r");
  EXPECT_TRUE(pty.expect(VERSION_LINE)) << testing::PrintToString(pty.unmatched());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  quit(pty);
}

// Run from a shell with job control, the suspend key at the prompt stops the program and gives
// the shell the terminal as it was; "fg" shows the prompt and the half-typed line again, on the
// line the shell left the cursor on, with the terminal set for editing once more.
TEST_F(LineEditorPtyTest, CtrlZAtThePromptSuspendsAndFgShowsThePromptAndTheLineAgain) {
  PtySession shell(jobShell(dir.path()));
  ASSERT_TRUE(startJob(shell)) << shell.output();
  ASSERT_TRUE(shell.expect(PROMPT)) << shell.output();
  std::optional<termios> before = shell.terminalModes();
  shell.send("vers");
  ASSERT_TRUE(shell.expect("vers")) << shell.unmatched();
  ASSERT_TRUE(suspendJob(shell)) << testing::PrintToString(shell.unmatched());
  std::optional<termios> stopped = shell.terminalModes();
  ASSERT_TRUE(before && stopped);
  EXPECT_TRUE(stopped->c_lflag & ICANON) << "the shell got the terminal back as it was";
  EXPECT_EQ(stopped->c_cc[VINTR], CTRL_C[0]);

  ASSERT_TRUE(resumeJob(shell)) << testing::PrintToString(shell.unmatched());
  ASSERT_TRUE(shell.expect("\r\x1b[K" + PROMPT + "vers"))
      << testing::PrintToString(shell.unmatched());
  expectEditingModes(shell.terminalModes());
  shell.send("ion\r");
  EXPECT_TRUE(shell.expect(VERSION_LINE)) << testing::PrintToString(shell.unmatched());
  ASSERT_TRUE(shell.expect(PROMPT)) << shell.unmatched();
  // The keys work as before the stop.
  shell.send("x");
  ASSERT_TRUE(shell.expect("x")) << shell.unmatched();
  shell.send(CTRL_C);
  ASSERT_TRUE(shell.expect("^C\r\r\n" + PROMPT)) << testing::PrintToString(shell.unmatched());
  shell.send(CTRL_D);
  ASSERT_TRUE(shell.expect(QUIT_QUESTION)) << shell.unmatched();
  shell.send("n\r");
  ASSERT_TRUE(shell.expect(SHELL_PROMPT)) << shell.unmatched();
  EXPECT_EQ(shell.unmatched().find("Saved"), std::string::npos);
  shell.send("exit\r");
  EXPECT_EQ(shell.wait(), 0) << shell.output();
}

TEST_F(LineEditorPtyTest, CtrlDAtAQuestionLeavesLaterQuestionsAsked) {
  PtySession pty(dir.path());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
  // A blank after the word asks the question but stays in the loop.
  pty.send("quit \r");
  ASSERT_TRUE(pty.expect(QUIT_QUESTION)) << pty.unmatched();
  pty.send(CTRL_D);  // an empty answer, which saves
  ASSERT_TRUE(pty.expect("Wumbix Saved\r\n")) << pty.unmatched();
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  quit(pty);
}

std::string stampedHistory(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "### 2024-03-01 12:%02d:%02d.500\n", i / 60, i % 60);
    text += stamp + std::string("entry ") + std::to_string(i) + "\n";
  }
  return text;
}

TEST_F(LineEditorPtyTest, HistoryFileIsCutToItsNewestEntriesAndWrittenBack) {
  dir.write(".wumbix/history.txt", stampedHistory(0, 199));
  PtySession pty(dir.path());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
  pty.send(UP);
  ASSERT_TRUE(pty.expect("entry 199")) << pty.unmatched();
  pty.send(CTRL_C);
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  quit(pty);
  EXPECT_EQ(dir.read(".wumbix/history.txt"), stampedHistory(72, 199));
}

}  // namespace
