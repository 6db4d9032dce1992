// The line editor without a terminal (plain lines from std::cin), its history file and its
// completion step.
#include "cli/line_editor.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fd_redirect.h"
#include "tests/support/plain_input.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

// Every line the editor reads from text, until it reads none.
Lines readAll(const std::string& text, LineEditor::InputStatus* last = nullptr) {
  PlainInput input(text);
  LineEditor editor;
  EXPECT_FALSE(editor.isTerminal());
  Lines lines;
  while (auto line = editor.input("<prompt> ")) lines.push_back(*line);
  // The status is read only after the loop's last input call, the one that returned no line, so it
  // tells why reading stopped.
  if (last) *last = editor.status();
  return lines;
}

TEST(LineEditorTest, PlainModeReadsLinesUntilTheEndOfInput) {
  struct Case {
    std::string input;
    Lines lines;
  };
  // Worked: "one\ntwo\r\nthree" yields "one" and "two", since the carriage return before a line
  // feed is dropped and "three" never gets a line end. "a\r\r\n" yields "a", so every trailing
  // carriage return goes. Empty input yields no line but still ends with EndOfInput.
  const Case cases[] = {
      {"one\ntwo\n", {"one", "two"}},
      {"one\ntwo\r\nthree", {"one", "two"}},  // the unterminated last line is not a line
      {"a\r\r\n\n  b c \n", {"a", "", "  b c "}},
      {"", {}},
  };
  for (const auto& c : cases) {
    // Starting at Line means the check below passes only if readAll really wrote the final status.
    LineEditor::InputStatus status = LineEditor::InputStatus::Line;
    EXPECT_EQ(readAll(c.input, &status), c.lines) << testing::PrintToString(c.input);
    EXPECT_EQ(status, LineEditor::InputStatus::EndOfInput) << testing::PrintToString(c.input);
  }
}

TEST(LineEditorTest, PlainModeLeavesTheRestOfStdinForTheProgram) {
  PlainInput input("quit\nn\nmore\n");
  LineEditor editor;
  // The editor takes just one line from std::cin, so the program can read a question's answer
  // between two prompts with plain getline.
  EXPECT_EQ(editor.input("> "), "quit");
  std::string answer;
  std::getline(std::cin, answer);
  EXPECT_EQ(answer, "n");
  EXPECT_EQ(editor.input("> "), "more");
}

// What reaches standard output (a file here) while a test runs.
class StdoutCapture {
 public:
  // The comma expression flushes both the C++ and the C buffers before FdRedirect swaps the
  // descriptor, so text written earlier lands on the real output and not in the file.
  explicit StdoutCapture(const TempDir& dir)
      : path_((dir / "stdout").string()),
        redirect_((std::cout.flush(), std::fflush(stdout), STDOUT_FILENO), path_,
                  O_WRONLY | O_CREAT | O_TRUNC) {}
  // Both buffers are flushed again so that everything written so far is in the file before it is
  // read back.
  std::string text() {
    std::cout.flush();
    std::fflush(stdout);
    std::ifstream in(path_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  // path_ must stay declared before redirect_: members are built in declaration order, and
  // redirect_'s constructor reads path_.
  std::string path_;
  FdRedirect redirect_;
};

TEST(LineEditorTest, PrintKeepsBytesAndProgramOrder) {
  TempDir dir;
  StdoutCapture out(dir);
  LineEditor editor;
  std::cout << "before ";
  // print must keep carriage returns and escape sequences byte for byte and land between the two
  // cout writes in the order they were made.
  editor.print("\r\x1b[0mframe\n");
  std::cout << "after";
  EXPECT_EQ(out.text(), "before \r\x1b[0mframe\nafter");
}

TEST(LineEditorTest, ClearScreenWritesNothingIntoAFile) {
  TempDir dir;
  StdoutCapture out(dir);
  LineEditor editor;
  // With standard output a file, neither clearing the screen nor setting a framed prompt may write
  // anything.
  editor.clearScreen();
  editor.setPrompt("frame\n<wumbix> ");
  EXPECT_EQ(out.text(), "");
}

// ---------------------------------------------------------------------------------------------
// History

std::string stamp(int i) {
  // Minutes i / 60, seconds i % 60, milliseconds i % 7: i = 75 gives "2024-01-01 10:01:15.005".
  // For i below 3600 the stamps rise with i.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "2024-01-01 10:%02d:%02d.%03d", i / 60, i % 60, i % 7);
  return buffer;
}

// The editor's own file format for entries stamped in order.
std::string historyFile(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i) {
    // Each entry is a "### " stamp line followed by the entry's own line.
    text += "### " + stamp(i) + "\nentry " + std::to_string(i) + "\n";
  }
  return text;
}

void loadText(LineEditor& editor, const std::string& text) {
  std::istringstream in(text);
  editor.historyLoad(in);
}

TEST(LineEditorTest, LongHistoryIsCutToItsNewestEntriesAndWrittenBackInTheSameFormat) {
  TempDir dir;
  // Stored out of order: loading sorts by time.
  dir.write("history.txt", historyFile(100, 199) + historyFile(0, 99));
  LineEditor editor;
  std::ifstream in(dir / "history.txt");
  editor.historyLoad(in);
  // Worked: 200 entries capped at 128 keep the newest, 200 − 128 = 72 through 199.
  editor.setMaxHistorySize(128);

  Lines expected;
  for (int i = 72; i < 200; ++i) expected.push_back("entry " + std::to_string(i));
  EXPECT_EQ(editor.history(), expected);

  // Sync writes back the capped entries in the stamped format, with mode 0600, and must leave
  // neither a lock file nor a .new file behind.
  ASSERT_TRUE(editor.historySync((dir / "history.txt").string()));
  EXPECT_EQ(dir.read("history.txt"), historyFile(72, 199));
  struct stat st {};
  ASSERT_EQ(stat((dir / "history.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(dir.exists("history.txt.lock"));
  EXPECT_FALSE(dir.exists("history.txt.new"));
}

TEST(LineEditorTest, HistoryLoadsPlainAndStampedLines) {
  struct Case {
    std::string file;
    Lines entries;
  };
  // Blank lines are skipped, a carriage return before the line end is dropped, a 0x17 byte inside
  // a line stands for a line break within one entry, and an unterminated last line still counts.
  // In the last case "newer" and the malformed "### 2020-01-01" both fall under the 2021 stamp, so
  // sorting by time puts "older" first.
  const Case cases[] = {
      {"ls\nhelp\n\nnew a b\n", {"ls", "help", "new a b"}},
      {"a\nb\na\n", {"b", "a"}},  // the later copy of a duplicate stays
      {"### 2024-01-01 10:00:00.000\r\nwith crlf\r\n", {"with crlf"}},
      {"two\x17lines\n", {"two\nlines"}},
      {"last line unterminated", {"last line unterminated"}},
      // A stamp holds for the lines after it; a malformed stamp is an entry.
      {"### 2021-01-01 00:00:00.000\nnewer\n### 2020-01-01\n### 2020-01-01 00:00:00.000\nolder\n",
       {"older", "newer", "### 2020-01-01"}},
  };
  for (const auto& c : cases) {
    LineEditor editor;
    loadText(editor, c.file);
    EXPECT_EQ(editor.history(), c.entries) << testing::PrintToString(c.file);
  }
}

TEST(LineEditorTest, HistoryAddMovesARepeatToTheEndAndIgnoresAZeroCap) {
  LineEditor editor;
  // The second "b" collapses into the first, and the last "a" removes the first "a", giving b, c,
  // a.
  for (const char* line : {"a", "b", "b", "c", "a"}) editor.historyAdd(line);
  EXPECT_EQ(editor.history(), (Lines{"b", "c", "a"}));

  LineEditor none;
  // With a cap of zero an added line is not kept at all.
  none.setMaxHistorySize(0);
  none.historyAdd("a");
  EXPECT_EQ(none.history(), Lines{});
}

TEST(LineEditorTest, SyncMergesTheFileAndKeepsTheCap) {
  TempDir dir;
  // Unstamped lines, a stamped one, and a last line without a line end.
  dir.write("history.txt", "a\nb\na\n\nc\nd\n### 2020-01-01 00:00:00.000\nold-ts\ne");
  std::string path = (dir / "history.txt").string();
  LineEditor editor;
  std::ifstream in(path);
  editor.historyLoad(in);
  editor.setMaxHistorySize(4);
  editor.historyAdd("new1");
  editor.historyAdd("b");
  ASSERT_TRUE(editor.historySync(path));
  // Only the newest four remain: the unstamped a, c and d are dropped while the 2020 entries
  // old-ts and e stay, then new1, and b moved to the end as a repeat.
  EXPECT_EQ(editor.history(), (Lines{"old-ts", "e", "new1", "b"}));

  LineEditor reread;
  std::ifstream back(path);
  reread.historyLoad(back);
  // Rereading gives the same list, so the file holds exactly what the editor keeps.
  EXPECT_EQ(reread.history(), editor.history());
  const std::string head =
      "### 2020-01-01 00:00:00.000\nold-ts\n### 2020-01-01 00:00:00.000\ne\n### ";
  // e sits under the same 2020 stamp as old-ts, and the entries added now follow with stamps of
  // their own.
  EXPECT_EQ(dir.read("history.txt").substr(0, head.size()), head);
}

TEST(LineEditorTest, TwoProgramsSyncingOneFileKeepEachOthersLines) {
  TempDir dir;
  std::string path = (dir / "history.txt").string();
  LineEditor first, second;
  first.historyAdd("from first");
  second.historyAdd("from second");
  ASSERT_TRUE(first.historySync(path));
  // second's sync merges in the line that first wrote, which is why second ends up holding both.
  ASSERT_TRUE(second.historySync(path));
  // Both were added within moments, so their order is left to the clock.
  EXPECT_THAT(second.history(), testing::UnorderedElementsAre("from first", "from second"));
}

TEST(LineEditorTest, MultiLineEntryAndEmptyEntryRoundTrip) {
  TempDir dir;
  std::string path = (dir / "history.txt").string();
  LineEditor editor;
  editor.historyAdd("");
  editor.historyAdd("two\nlines");
  ASSERT_TRUE(editor.historySync(path));
  std::string file = dir.read("history.txt");
  // Worked: 28 = 4 for "### " + 23 for the stamp + 1 for its line end. The entry's line break is
  // written as 0x17.
  EXPECT_EQ(file.substr(28), "two\x17lines\n");  // the empty entry is not written

  LineEditor reread;
  std::ifstream in(path);
  reread.historyLoad(in);
  EXPECT_EQ(reread.history(), Lines{"two\nlines"});
}

TEST(LineEditorTest, MissingOrUnwritableHistoryIsHarmless) {
  TempDir dir;
  LineEditor editor;
  std::ifstream missing(dir / "no-such-file");
  editor.historyLoad(missing);
  EXPECT_EQ(editor.history(), Lines{});

  editor.historyAdd("kept");
  // Sync into a missing directory fails without creating it.
  EXPECT_FALSE(editor.historySync((dir / "no-dir" / "history.txt").string()));
  EXPECT_FALSE(dir.exists("no-dir"));
  dir.mkdir("a-directory");
  EXPECT_FALSE(editor.historySync((dir / "a-directory").string()));
  // Failed syncs leave the in-memory history as it was.
  EXPECT_EQ(editor.history(), Lines{"kept"});
  EXPECT_FALSE(dir.exists("a-directory.new"));
}

TEST(LineEditorTest, SyncNeverWritesThroughALinkAtTheTemporaryName) {
  TempDir dir;
  dir.write("other.txt", "not history\n");
  std::filesystem::create_symlink(dir / "other.txt", dir / "history.txt.new");
  LineEditor editor;
  editor.historyAdd("line");
  // The link at the temporary name must not be followed: other.txt stays unchanged, history.txt is
  // a regular file with mode 0600, and nothing remains at history.txt.new.
  ASSERT_TRUE(editor.historySync((dir / "history.txt").string()));

  EXPECT_EQ(dir.read("other.txt"), "not history\n");
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / "history.txt")));
  struct stat st {};
  ASSERT_EQ(stat((dir / "history.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  LineEditor reread;
  std::ifstream in(dir / "history.txt");
  reread.historyLoad(in);
  EXPECT_EQ(reread.history(), Lines{"line"});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "history.txt.new")));
}

TEST(LineEditorTest, SyncNeitherReadsNorWritesAHistoryThatIsASymbolicLink) {
  TempDir dir;
  dir.write("other.txt", "### 2020-01-01 00:00:00.000\nnot history\n");
  std::filesystem::create_symlink(dir / "other.txt", dir / "history.txt");
  LineEditor editor;
  editor.historyAdd("line");
  // With history.txt a symbolic link, sync fails and merges nothing, so the entry in other.txt
  // never reaches the editor and the link is left in place.
  EXPECT_FALSE(editor.historySync((dir / "history.txt").string()));
  EXPECT_EQ(editor.history(), Lines{"line"});
  EXPECT_EQ(dir.read("other.txt"), "### 2020-01-01 00:00:00.000\nnot history\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "history.txt"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "history.txt.new")));
}

// ---------------------------------------------------------------------------------------------
// Completion

using Step = LineEditor::CompletionStep;

std::vector<LineEditor::Completion> completions(const Lines& texts) {
  std::vector<LineEditor::Completion> out;
  // Each text becomes a Completion with only its first field set.
  for (const auto& t : texts) out.push_back({t});
  return out;
}

TEST(LineEditorTest, CompletionExtendsTheCommonPrefixOrLists) {
  // A UTF-8 locale makes lengths count code points, so "ä", two bytes, has length 1.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  struct Case {
    std::string context;
    int contextLen;
    Lines candidates;
    bool ignoreCase;
    Step::Kind kind;
    int replaceLength;
    std::string text;
  };
  // Worked: "al" over alphabet, Alpha and alpine ignoring case replaces 2 code points with "alp".
  // "Al" makes the comparison exact, so Alpha and alpine share nothing beyond it and a list is
  // shown. For "help" over help and helper the shared prefix adds nothing, hence a list. A
  // contextLen of 9 over "ab" is cut to 2.
  const Case cases[] = {
      {"he", 2, {}, true, Step::Kind::None, 0, ""},
      {"show he", 2, {"help"}, true, Step::Kind::Replace, 2, "help"},
      // The smallest candidate's prefix, lower-cased when case is ignored.
      {"al", 2, {"alphabet", "Alpha", "alpine"}, true, Step::Kind::Replace, 2, "alp"},
      // A capital in the typed text makes the comparison exact.
      {"Al", 2, {"Alps", "Alpha"}, true, Step::Kind::Replace, 2, "Alp"},
      {"Al", 2, {"Alpha", "alpine"}, true, Step::Kind::List, 2, ""},
      {"al", 2, {"Alpha", "alphabet"}, false, Step::Kind::List, 2, ""},
      {"help", 4, {"help", "helper"}, true, Step::Kind::List, 4, ""},
      {"x ", 0, {"foo", "bar"}, true, Step::Kind::List, 0, ""},
      // Lengths count code points; an oversized one is cut to the context.
      {"ä", 1, {"äpfelchen", "Äpfel"}, true, Step::Kind::Replace, 1, "äpfel"},
      {"ab", 9, {"abc"}, true, Step::Kind::Replace, 2, "abc"},
  };
  for (const auto& c : cases) {
    Step step = LineEditor::planCompletion(c.context, c.contextLen, completions(c.candidates),
                                           c.ignoreCase);
    std::string label = c.context + " / " + testing::PrintToString(c.candidates);
    EXPECT_EQ(step.kind, c.kind) << label;
    // A None step carries no length or text worth checking.
    if (c.kind == Step::Kind::None) continue;
    EXPECT_EQ(step.replaceLength, c.replaceLength) << label;
    EXPECT_EQ(step.text, c.text) << label;
  }
}

TEST(LineEditorTest, CompletionListMarksTheSharedPrefixInCodePoints) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // Both candidates share only "ö" with case ignored, one code point though two bytes, and nothing
  // beyond what was typed, so the step lists them.
  Step step = LineEditor::planCompletion("ö", 1, completions({"öl", "Öse"}), true);
  EXPECT_EQ(step.kind, Step::Kind::List);
  EXPECT_EQ(step.commonLength, 1);
}

}  // namespace
