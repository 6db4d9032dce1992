// The questions commands ask, stopped with the suspend key and continued with "fg": the built
// program run as a job of a shell with job control on a pseudo-terminal.
#include "cli/commands/question.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/binary_runner.h"
#include "tests/support/child_process.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string MISSING_QUESTION =
    "How do you want to handle missing files? Does nothing by default. [1]/2/3 ";
const std::string MERGE_QUESTION =
    "You are about to merge all doodles in the selection. Continue? y/n: ";

class QuestionTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  }

  // Stops the job at the question that ends in lastLine and continues it: the line is written
  // again at the start of the line the shell left the cursor on, and nothing comes before it.
  void stopAndContinue(PtySession& shell, const std::string& lastLine) {
    ASSERT_TRUE(suspendJob(shell)) << testing::PrintToString(shell.unmatched());
    ASSERT_TRUE(resumeJob(shell)) << testing::PrintToString(shell.unmatched());
    const std::size_t from = shell.output().size() - shell.unmatched().size();
    ASSERT_TRUE(shell.expect(lastLine)) << testing::PrintToString(shell.unmatched());
    EXPECT_EQ(shell.output().substr(from), "\r" + lastLine);
  }

  // After wumbix has ended, ends the shell.
  void endShell(PtySession& shell) {
    ASSERT_TRUE(shell.expect(SHELL_PROMPT)) << shell.unmatched();
    shell.send("exit 0\r");
    EXPECT_EQ(shell.wait(), 0) << shell.output();
  }

  TempDir dir;
};

TEST_F(QuestionTest, TheQuitQuestionIsShownAgainAfterFgAndTakesItsAnswer) {
  PtySession shell(jobShell(dir.path()));
  ASSERT_TRUE(startJob(shell)) << shell.output();
  ASSERT_TRUE(shell.expect(PROMPT)) << shell.output();
  shell.send("new idea\r");
  ASSERT_TRUE(shell.expect(PROMPT)) << shell.unmatched();
  shell.send(CTRL_D);
  ASSERT_TRUE(shell.expect(QUIT_QUESTION)) << shell.unmatched();
  stopAndContinue(shell, QUIT_QUESTION);
  shell.send("n\r");
  endShell(shell);
  EXPECT_EQ(shell.output().find("Saved"), std::string::npos);
  EXPECT_EQ(dir.read(".wumbix/node-cache").find("idea"), std::string::npos);
}

TEST_F(QuestionTest, TheMissingFilesQuestionIsShownAgainAfterFgAndTakesItsAnswer) {
  dir.write("a.txt", "a");
  ASSERT_EQ(runWumbix(dir.path(), {}, "layer ideas\nnew plan\nlink a.txt plan\nq\ny\n").status, 0);
  fs::remove(dir / "a.txt");
  PtySession shell(jobShell(dir.path()));
  ASSERT_TRUE(startJob(shell)) << shell.output();
  ASSERT_TRUE(shell.expect(MISSING_QUESTION)) << shell.output();
  stopAndContinue(shell, MISSING_QUESTION);
  shell.send("3\r");  // unlinks and deletes the doodle of the missing file
  ASSERT_TRUE(shell.expect(PROMPT)) << shell.unmatched();
  shell.send("q\r");
  ASSERT_TRUE(shell.expect(QUIT_QUESTION)) << shell.unmatched();
  shell.send("y\r");
  ASSERT_TRUE(shell.expect("Wumbix Saved")) << shell.unmatched();
  endShell(shell);
  EXPECT_EQ(dir.read(".wumbix/node-cache").find("a.txt"), std::string::npos);
}

TEST_F(QuestionTest, TheMergeQuestionIsShownAgainAfterFgAndTakesItsAnswer) {
  dir.write("a.txt", "a");
  dir.write("b.txt", "b");
  PtySession shell(jobShell(dir.path()));
  ASSERT_TRUE(startJob(shell)) << shell.output();
  ASSERT_TRUE(shell.expect(PROMPT)) << shell.output();
  shell.send("select a.txt b.txt\r");
  ASSERT_TRUE(shell.expect(PROMPT)) << shell.unmatched();
  shell.send("merge N\r");
  ASSERT_TRUE(shell.expect(MERGE_QUESTION)) << shell.unmatched();
  stopAndContinue(shell, MERGE_QUESTION);
  shell.send("y\r");
  ASSERT_TRUE(shell.expect(PROMPT)) << shell.unmatched();
  EXPECT_TRUE(dir.exists("N"));
  // The word read leaves the rest of its line unread, and the quit question may take that as
  // its answer; what the "n" then goes to is not looked at here.
  shell.send("q\r");
  ASSERT_TRUE(shell.expect(QUIT_QUESTION)) << shell.unmatched();
  shell.send("n\r");
  endShell(shell);
}

}  // namespace
