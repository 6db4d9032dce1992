// Ctrl-C while the REPL runs on a terminal: the built program in a pseudo-terminal.
#include "cli/interrupt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/types.h"
#include "tests/support/binary_runner.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The terminal echoes "^C"; the program ends the line so that what follows starts afresh.
const std::string CANCELLED = "^C\r\n";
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
    ASSERT_TRUE(pty.expect(CANCELLED)) << testing::PrintToString(pty.unmatched());
    ASSERT_TRUE(pty.expect(PROMPT)) << testing::PrintToString(pty.unmatched());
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
  ASSERT_TRUE(pty.expect(CANCELLED)) << testing::PrintToString(pty.unmatched());
  ASSERT_TRUE(pty.expect(PROMPT)) << testing::PrintToString(pty.unmatched());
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
  ASSERT_TRUE(pty.expect(CANCELLED)) << testing::PrintToString(pty.unmatched());
  ASSERT_TRUE(pty.expect(PROMPT)) << testing::PrintToString(pty.unmatched());
  EXPECT_EQ(dir.read("a.txt"), "a");
  EXPECT_EQ(dir.read("b.txt"), "b");
  EXPECT_FALSE(dir.exists("N"));
  saveAndLeave(pty);
  EXPECT_EQ(records().count("a.txt,0"), 1u);
  EXPECT_EQ(records().count("N,0"), 0u);
}

}  // namespace
