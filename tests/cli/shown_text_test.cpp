// Names that are terminal commands: on a terminal wumbix shows their control characters in
// visible form wherever it prints them; piped, it prints their bytes.
#include "cli/shown_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/glyphs.h"
#include "tests/support/binary_runner.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace {

// Two names that set the title, ring, clear the screen and hold DEL and a C1 CSI, alike up to
// their last letters: none of their bytes ends a word for completion, and typed with their
// capital, completion keeps their case.
const std::string COMMON = "X\x1b]0\x07\x1b[2J\x7f\xc2\x9b";
const std::string FIRST = COMMON + "a.md";
const std::string SECOND = COMMON + "b.md";
const std::string SHOWN_COMMON = "X\\e]0\\x07\\e[2J\\x7f\\xc2\\x9b";
const std::string SHOWN_FIRST = SHOWN_COMMON + "a.md";
const std::string SHOWN_SECOND = SHOWN_COMMON + "b.md";
// One with a backslash, whose visible form doubles it (and whose quoted form does so piped too).
const std::string THIRD = "y\x1b]2;TITLE\x07\\.md";
const std::string SHOWN_THIRD = "y\\e]2;TITLE\\x07\\\\.md";
// The colour completion lists give the part typed so far, under TERM=xterm.
const std::string TYPED_COLOUR = "\x1b[0;1;35m";

class ShownTextTest : public testing::Test {
 protected:
  void SetUp() override {
    tree.write(FIRST, "1");
    tree.write(SECOND, "2");
    tree.write(THIRD, "3");
    ASSERT_EQ(runWumbix(tree.path(), {"init"}).status, 0);
  }

  TempDir tree;
};

TEST_F(ShownTextTest, OnATerminalListsFramesMessagesAndCompletionsShowTheVisibleForm) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  PtySession pty(tree.path());
  ASSERT_TRUE(pty.started());
  // The start-up refresh lists them as untracked (in no fixed order).
  ASSERT_TRUE(pty.expect(PROMPT)) << testing::PrintToString(pty.output());
  for (const std::string& shown : {SHOWN_FIRST, SHOWN_SECOND, SHOWN_THIRD}) {
    const std::string line = shown + " @ \"" + shown + "\"\r\n";
    EXPECT_NE(pty.output().find(line), std::string::npos) << testing::PrintToString(pty.output());
  }
  pty.send("expand base\r");
  ASSERT_TRUE(pty.expect(RESET + SHOWN_FIRST + "\r\n")) << testing::PrintToString(pty.unmatched());
  ASSERT_TRUE(pty.expect(RESET + SHOWN_SECOND + "\r\n")) << testing::PrintToString(pty.unmatched());
  ASSERT_TRUE(pty.expect(RESET + SHOWN_THIRD + "\r\n")) << testing::PrintToString(pty.unmatched());
  ASSERT_TRUE(pty.expect(PROMPT));

  // The first TAB inserts the common part as bytes, the second lists both; the selection then
  // finds the doodle the bytes name.
  pty.send("select X\t");
  pty.send("\t");
  // One row, each column as wide as the widest visible form and two blanks.
  ASSERT_TRUE(pty.expect(cat({TYPED_COLOUR, SHOWN_COMMON, RESET, "a.md  ", TYPED_COLOUR,
                              SHOWN_COMMON, RESET, "b.md\r\n"})))
      << testing::PrintToString(pty.unmatched());
  pty.send("a.md\r");
  ASSERT_TRUE(pty.expect(RESET + SHOWN_FIRST + SELECTION_MARK + "\r\n"))
      << testing::PrintToString(pty.unmatched());
  ASSERT_TRUE(pty.expect(PROMPT));

  pty.send("rename X\ta.md X\tb.md\r");
  ASSERT_TRUE(pty.expect("Error: could not rename \"" + SHOWN_FIRST + "\": File exists\r\n"))
      << testing::PrintToString(pty.unmatched());
  ASSERT_TRUE(pty.expect(PROMPT));
  // The editor's own lines, with no EDITOR set.
  pty.send("text X\ta.md\r");
  ASSERT_TRUE(pty.expect("editing " + SHOWN_FIRST + "\r\n"))
      << testing::PrintToString(pty.unmatched());
  ASSERT_TRUE(pty.expect(PROMPT));
  pty.send(CTRL_D);
  ASSERT_TRUE(pty.expect(QUIT_QUESTION));
  pty.send("n\r");
  EXPECT_EQ(pty.wait(), 0);
  EXPECT_EQ(tree.read(FIRST), "1");
  // Nothing wumbix wrote could have set the title.
  for (const char* title : {"\x1b]0", "\x1b]2;"}) {
    EXPECT_EQ(pty.output().find(title), std::string::npos) << testing::PrintToString(pty.output());
  }
}

TEST_F(ShownTextTest, PipedOutputKeepsTheBytes) {
  RunResult r =
      runWumbix(tree.path(), {}, "expand base\nrename " + THIRD + " " + FIRST + "\nq\nn\n");
  EXPECT_EQ(r.status, 0);
  // Quoted as ever: a backslash doubled, nothing else changed.
  const std::string quotedThird = "\"y\x1b]2;TITLE\x07\\\\.md\"";
  for (const auto& [name, quoted] : std::vector<std::pair<std::string, std::string>>{
           {FIRST, "\"" + FIRST + "\""}, {SECOND, "\"" + SECOND + "\""}, {THIRD, quotedThird}}) {
    EXPECT_NE(r.out.find(name + " @ " + quoted + "\n"), std::string::npos)
        << testing::PrintToString(r.out);
    EXPECT_NE(r.out.find(RESET + name + "\n"), std::string::npos);
  }
  EXPECT_NE(r.out.find("Error: could not rename " + quotedThird + ": File exists\n"),
            std::string::npos)
      << testing::PrintToString(r.out);
}

std::string repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Names that are not UTF-8: a lead byte with far more continuation bytes than it allows (shown as
// the character its first two bytes make, then the rest in hex), and a lone 0x9b, which a
// terminal in 8-bit mode takes for CSI (here: clear the screen).
const std::string PAST_LEAD = "Z\xc3" + std::string(40, '\x80') + ".md";
const std::string SHOWN_PAST_LEAD = "Z\xc3\x80" + repeat("\\x80", 39) + ".md";
const std::string LONE_CSI = "Zcsi\x9b" + std::string("2J.md");
const std::string SHOWN_LONE_CSI = "Zcsi\\x9b2J.md";

class StrayByteNameTest : public testing::Test {
 protected:
  void SetUp() override {
    tree.write(PAST_LEAD, "1");
    tree.write(LONE_CSI, "2");
    ASSERT_EQ(runWumbix(tree.path(), {"init"}).status, 0);
  }

  TempDir tree;
};

TEST_F(StrayByteNameTest, OnATerminalFramesAndCompletionListsShowStrayBytesInHex) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  PtySession pty(tree.path());
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.expect(PROMPT)) << testing::PrintToString(pty.output());
  for (const std::string& shown : {SHOWN_PAST_LEAD, SHOWN_LONE_CSI}) {
    const std::string line = shown + " @ \"" + shown + "\"\r\n";
    EXPECT_NE(pty.output().find(line), std::string::npos) << testing::PrintToString(pty.output());
  }
  pty.send("expand base\r");
  ASSERT_TRUE(pty.expect(PROMPT)) << testing::PrintToString(pty.unmatched());
  for (const std::string& shown : {SHOWN_PAST_LEAD, SHOWN_LONE_CSI}) {
    EXPECT_NE(pty.output().find(RESET + shown + "\r\n"), std::string::npos)
        << testing::PrintToString(pty.output());
  }

  // Too wide for two columns: one candidate a row, the typed "Z" coloured, in no fixed order.
  pty.send("select Z\t");
  const std::string pastLeadRow = TYPED_COLOUR + "Z" + RESET + SHOWN_PAST_LEAD.substr(1) + "\r\n";
  const std::string loneCsiRow = TYPED_COLOUR + "Z" + RESET + SHOWN_LONE_CSI.substr(1) + "\r\n";
  ASSERT_TRUE(pty.expect(".md\r\n")) << testing::PrintToString(pty.unmatched());
  ASSERT_TRUE(pty.expect(".md\r\n")) << testing::PrintToString(pty.unmatched());
  EXPECT_NE(pty.output().find(pastLeadRow), std::string::npos)
      << testing::PrintToString(pty.output());
  EXPECT_NE(pty.output().find(loneCsiRow), std::string::npos)
      << testing::PrintToString(pty.output());
  // The list ends with the prompt drawn again, so only the cancelled line's end shows that the
  // Ctrl-C was taken and Ctrl-D meets an empty line.
  pty.send(CTRL_C);
  ASSERT_TRUE(pty.expect("^C\r\r\n" + PROMPT)) << testing::PrintToString(pty.unmatched());
  pty.send(CTRL_D);
  ASSERT_TRUE(pty.expect(QUIT_QUESTION));
  pty.send("n\r");
  EXPECT_EQ(pty.wait(), 0);
  for (const std::string& raw : {std::string("i\x9b"), std::string(4, '\x80')}) {
    EXPECT_EQ(pty.output().find(raw), std::string::npos) << testing::PrintToString(pty.output());
  }
}

TEST_F(StrayByteNameTest, PipedOutputKeepsTheBytes) {
  RunResult r = runWumbix(tree.path(), {}, "expand base\nq\nn\n");
  EXPECT_EQ(r.status, 0);
  for (const std::string& name : {PAST_LEAD, LONE_CSI}) {
    EXPECT_NE(r.out.find(name + " @ \"" + name + "\"\n"), std::string::npos)
        << testing::PrintToString(r.out);
    EXPECT_NE(r.out.find(RESET + name + "\n"), std::string::npos) << testing::PrintToString(r.out);
  }
}

TEST(ShownTextStreamTest, OnlyTheStandardStreamsCanBeTerminals) {
  std::ostringstream out;
  EXPECT_FALSE(writesToTerminal(out));
  out << shown(FIRST) << ' ' << shownQuoted("a\"b");
  EXPECT_EQ(out.str(), FIRST + " \"a\\\"b\"");
}

}  // namespace
