// "toggle", "stats", "about" and the placeholders: in-process for the flags, end to end on the
// built binary for what they print.
#include "cli/commands/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cli/terminal_text.h"
#include "tests/support/binary_runner.h"
#include "tests/support/command_runner.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace {

class ToggleTest : public testing::Test, protected CommandRunner {
 protected:
  // The five flags in the order of flags(): color, style, redraw, autoselect, autorotate.
  std::vector<bool> flags() const {
    return {display->color, display->monochromeStyle, display->clearBeforeRedraw,
            session->autoselect, display->rotation.autorotate};
  }

  Toggle toggle;
};

// Each case flips one flag and then flips it back, so every case starts from the initial values.
// Any word that touched a second flag, or failed to flip its own, breaks the comparison of the
// whole vector.
TEST_F(ToggleTest, EachWordFlipsItsOwnFlagOnly) {
  // A fresh runner starts with color off and the other four flags on. The check after the loop
  // expects exactly these values again.
  const std::vector<bool> initial = {false, true, true, true, true};
  ASSERT_EQ(flags(), initial);
  // Each word is paired with the index of the flag it must flip. "colour" and "monochromestyle"
  // must reach the same flags as "color" and "style".
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"color", 0},  {"colour", 0},     {"style", 1},      {"monochromestyle", 1},
      {"redraw", 2}, {"autoselect", 3}, {"autorotate", 4},
  };
  for (const auto& [word, index] : cases) {
    SCOPED_TRACE(word);
    // This is cleared before the run, so the later check proves that this toggle asked for a
    // redraw, not an earlier line.
    display->redrawPending = false;
    std::vector<bool> expected = flags();
    // For "redraw" from {false, true, true, true, true}, the expected vector is {false, true,
    // false, true, true}.
    expected[index] = !expected[index];
    Outcome r = run(toggle, word);
    EXPECT_EQ(r.code, OK);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(flags(), expected);
    EXPECT_TRUE(display->redrawPending);
    // The result is not checked here. The second run only restores the flag for the next case.
    run(toggle, word);
  }
  EXPECT_EQ(flags(), initial);
}

TEST_F(ToggleTest, AnUnknownOrMissingWordChangesNoFlag) {
  struct Case {
    std::string line;
    ResultCode code;
    std::string out;
  };
  // Words match exactly and by case: "Color" and a leading blank fail with error 9. An empty line
  // is a parse error with code 5.
  const std::vector<Case> cases = {
      {"Color", FAILED, "toggle: Failed with error 9\nUnknown error.\n"},
      {"", MISSING_ARGUMENT, "toggle: Argument parsing error 5\nTry 'help'.\nUnknown error.\n"},
      {" color", FAILED, "toggle: Failed with error 9\nUnknown error.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.line + "]");
    // After this toggle a redraw is pending. The check that none is pending after the failed line
    // shows that the earlier request does not survive it.
    ASSERT_EQ(run(toggle, "redraw").code, OK);  // a chosen flag must not carry over
    const std::vector<bool> before = flags();
    Outcome r = run(toggle, c.line);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    // The flags are compared as a whole, so a failed line must leave every flag as the redraw
    // toggle left it.
    EXPECT_EQ(flags(), before);
    EXPECT_FALSE(display->redrawPending);
  }
}

class AboutTest : public testing::Test, protected CommandRunner {};

TEST_F(AboutTest, ClearsThePendingRedrawSoTheTextStays) {
  // This is set before the run, so the check afterwards shows that About cleared the request. A
  // pending redraw would paint a frame over the printed text.
  display->redrawPending = true;
  About about;
  EXPECT_EQ(run(about, "").code, OK);
  EXPECT_FALSE(display->redrawPending);
}

// End to end, in a fresh workspace.
class SettingsBinaryTest : public testing::Test {
 protected:
  // Each test gets its own temporary directory and a freshly initialised workspace. A failed init
  // stops the test.
  void SetUp() override { ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0); }

  // What the lines print after the marker, before the quit question.
  std::string outputOf(const std::string& lines) {
    // Output before the marker is dropped by afterMarker. The quit at the end declines to save, so
    // nothing the lines change is written.
    RunResult r = runWumbix(dir.path(), {}, MARKER + lines + QUIT_WITHOUT_SAVING);
    EXPECT_EQ(r.status, 0);
    std::string out = afterMarker(r.out);
    // The last quit question is cut off. Without one, the whole output comes back with a prefix,
    // so the failed comparison shows what was printed instead.
    std::size_t at = out.rfind(QUIT_QUESTION);
    return at == std::string::npos ? "(no quit question) " + out : out.substr(0, at);
  }

  TempDir dir;
};

// The tree holds one file at the top and one in a subdirectory, and both "stats" and "status" must
// print the same report.
TEST_F(SettingsBinaryTest, StatsReportsTheCountsAndThePathAfterTheFirstRefresh) {
  dir.write("a.txt", "a");
  dir.write("docs/b.md", "b");
  // The pieces join with no separator, so the trailing and leading blanks of each piece are part
  // of the expected text.
  const std::string expected = cat({
      "Node Cache\n----------\n",
      "    Size (kB): -    Version: 0.0    State: dirty/clean    Doodle Count: 6",
      "    Abstract Doodle Count: -    \nConnectome\n----------\n",
      "    Size (kB): -    Layer Count: 1    Average Distance from [origin]: -",
      "    Height of [meta]: -    [meta] Internal Count: -    Height of [base] : 0",
      "    [base] Internal Count: 6    Next Biggest Internal Count: -, -",
      "    Smallest Internal Count: -, -    Average Internal Count: -    ",
      "\nWorking Directory\n-----------------\n    Size (kB, excluding hidden items): -",
      "    Occluded Items: -    Path: \"",
      dir.path().string(),
      "\"    Subdirectories: -    \n",
  });
  EXPECT_EQ(outputOf("stats\n"), expected);
  EXPECT_EQ(outputOf("status\n"), expected);
}

TEST_F(SettingsBinaryTest, AboutPrintsItsBannerAndAlignedAddressesWithoutARedraw) {
  const std::string out = outputOf("about\n");
  std::vector<std::string> lines;
  std::istringstream stream(out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  // The layout is an empty line, six banner lines, a blank, one line of text, a blank, four
  // labelled lines and a closing empty line.
  ASSERT_EQ(lines.size(), 15u) << out;
  EXPECT_EQ(lines[0], "");
  // Widths are counted in code points, not bytes. The first banner line sets the width that the
  // other five must match.
  const int width = TerminalText::countCodePoints(lines[1]);
  for (int i = 1; i <= 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lines[i].substr(0, 4), "    ");
    EXPECT_NE(lines[i][4], ' ');
    EXPECT_EQ(TerminalText::countCodePoints(lines[i]), width);
  }
  EXPECT_NE(lines[2].find("Wumbix"), std::string::npos);
  EXPECT_NE(lines[4].find("Version 2025.alpha.5"), std::string::npos);
  EXPECT_NE(lines[4].find("GPL-3.0-or-later"), std::string::npos);
  EXPECT_NE(lines[5].find("https://wumbix.invalid/"), std::string::npos);
  EXPECT_EQ(lines[7], "");
  EXPECT_FALSE(lines[8].empty());
  EXPECT_EQ(lines[9], "");
  // Each label is padded to 18 code points, though its emoji takes more bytes. The address is
  // therefore looked for at the label's byte length.
  const std::vector<std::string> labels = {
      "🐣 Get Started:    ", "📚 Reference Info: ", "🪲 Report a Bug:   ", "🏅 Support Wumbix: "};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    SCOPED_TRACE(labels[i]);
    EXPECT_EQ(TerminalText::countCodePoints(labels[i]), 18);
    EXPECT_EQ(lines[10 + i].substr(0, labels[i].size()), labels[i]);
    EXPECT_EQ(lines[10 + i].substr(labels[i].size(), 23), "https://wumbix.invalid/");
  }
  EXPECT_EQ(lines[14], "");
  // The same text for every word, and nothing drawn after it.
  for (const std::string word : {"info", "?", "/?"}) EXPECT_EQ(outputOf(word + "\n"), out);
  // A frame starts with GREY, so its absence shows that no frame was drawn after the text.
  EXPECT_EQ(out.find(GREY), std::string::npos);
}

TEST_F(SettingsBinaryTest, PlaceholdersRefuseEveryUse) {
  const std::string refusal = "Argument parsing error 8\nTry 'help'.\n";
  // "folder" is refused with the parse error alone, with or without an argument. The other
  // placeholders also print "Not implemented.", and "bb" reports the name "bubble".
  EXPECT_EQ(outputOf("folder\nfolder x\n"), "folder: " + refusal + "folder: " + refusal);
  const std::vector<std::pair<std::string, std::string>> words = {{"bubble", "bubble"},
                                                                  {"bb", "bubble"},
                                                                  {"synthesize", "synthesize"},
                                                                  {"atomize", "atomize"},
                                                                  {"parse", "parse"}};
  for (const auto& [word, name] : words) {
    SCOPED_TRACE(word);
    EXPECT_EQ(outputOf(word + " x\n"), name + ": " + refusal + "Not implemented.\n");
  }
}

TEST_F(SettingsBinaryTest, TextWithoutANameDoesNothing) {
  // "text" and its aliases fail parsing with error 9, with or without a trailing blank. The check
  // after the loop shows that no entry named "text" was made in the tree.
  for (const std::string line : {"text\n", "text \n", "edit\n", "t\n"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(outputOf(line), "text: Argument parsing error 9\nTry 'help'.\n");
  }
  EXPECT_EQ(entriesBelow(dir.path()).count("text"), 0u);
}

}  // namespace
