/*
 * Tests the command framework that REPL commands share: how run() chains parseArguments and
 * execute, which texts each failure prints for NormalCommand versus UtilityCommand, and when the
 * display's redraw mark is set or cleared. It also checks the word readers readWord,
 * readDoodleSet, readArgumentSet and resolveTargets on blank-separated input, and checks alias
 * matching. The fixture installs one session and display as the static members both command kinds
 * read, so each in-process test depends on SetUp running first and TearDown releasing them. A last
 * test drives the built binary through a pseudo-terminal with names that hold a line end.
 */
#include "cli/commands/command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/connectome_file.h"
#include "core/node_cache_file.h"
#include "tests/support/binary_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace {

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// A command over either base class whose parse and execute results are set per case, so run()'s
// handling of each result can be watched; executed records whether run() went on past the parser.
template <typename Base>
class FakeCommand : public Base {
 public:
  ResultCode parseResult = OK;
  ResultCode executeResult = OK;
  bool executed = false;

  std::string name() const override { return "fake"; }
  // "Fake" differs from the name only in case, which lets MatchesWordAndAliasesExactly show that
  // matching does not fold case.
  std::vector<std::string> aliases() const override { return {"fk", "Fake"}; }
  // Ignores the stream, so the tests can hand run() an empty one.
  ResultCode parseArguments(std::istream&) override { return parseResult; }
  ResultCode execute() override {
    executed = true;
    return executeResult;
  }
};

class CommandTest : public testing::Test {
 protected:
  // Commands reach the session and display through these statics during run(), so they are set
  // before any command is built. UtilityCommand gets no display, which matches its never touching
  // redrawPending. The five seeded ids are the known doodles the readers accept below.
  void SetUp() override {
    session = std::make_shared<ReplSession>("/nonexistent/wumbix-test");
    display = std::make_shared<ReplDisplayController>(session);
    NormalCommand::session = session;
    NormalCommand::display = display;
    UtilityCommand::session = session;
    for (const char* id : {"origin", "base", "meta", "a", "b"}) session->nodeCache[id].name = id;
  }
  // Releasing the statics keeps one test's session from reaching the next.
  void TearDown() override {
    NormalCommand::session.reset();
    NormalCommand::display.reset();
    UtilityCommand::session.reset();
  }

  // readArgumentSet and resolveTargets read the session's lineStream rather than a stream passed
  // in, so tests feed them through here.
  void setLine(const std::string& text) { session->lineStream = std::stringstream(text); }

  std::shared_ptr<ReplSession> session;
  std::shared_ptr<ReplDisplayController> display;
};

// One row: whether parseArguments or execute fails, the code, and the exact stdout expected from
// each base class.
struct FailureCase {
  bool inParser;
  ResultCode code;
  const char* normalOutput;
  const char* utilityOutput;
};

TEST_F(CommandTest, FailureTextsFollowWhereAndHowTheCommandFailed) {
  // A parser failure prints "Argument parsing error N" and a help hint, and an execute failure
  // prints "Failed with error N", where N is the code's value (DOODLE_NOT_FOUND prints 2).
  // NormalCommand adds a line describing the code, which is "Unknown error." for FAILED and
  // BAD_LAYER. UtilityCommand stops after the first lines.
  const FailureCase cases[] = {
      {true, DOODLE_NOT_FOUND, "fake: Argument parsing error 2\nTry 'help'.\nDoodle not found.\n",
       "fake: Argument parsing error 2\nTry 'help'.\n"},
      {true, INCOMPATIBLE_PARAMETERS,
       "fake: Argument parsing error 6\nTry 'help'.\nIncompatible parameters.\n",
       "fake: Argument parsing error 6\nTry 'help'.\n"},
      {true, NOT_IMPLEMENTED, "fake: Argument parsing error 8\nTry 'help'.\nNot implemented.\n",
       "fake: Argument parsing error 8\nTry 'help'.\n"},
      {true, FAILED, "fake: Argument parsing error 9\nTry 'help'.\nUnknown error.\n",
       "fake: Argument parsing error 9\nTry 'help'.\n"},
      {false, DOODLE_NOT_FOUND, "fake: Failed with error 2\nDoodle not found.\n",
       "fake: Failed with error 2\n"},
      {false, INCOMPATIBLE_PARAMETERS, "fake: Failed with error 6\nIncompatible parameters.\n",
       "fake: Failed with error 6\n"},
      {false, NOT_IMPLEMENTED, "fake: Failed with error 8\nNot implemented.\n",
       "fake: Failed with error 8\n"},
      {false, BAD_LAYER, "fake: Failed with error 3\nUnknown error.\n",
       "fake: Failed with error 3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inParser ? "parser " : "execute ") + std::to_string(c.code));
    FakeCommand<NormalCommand> normal;
    FakeCommand<UtilityCommand> utility;
    (c.inParser ? normal.parseResult : normal.executeResult) = c.code;
    (c.inParser ? utility.parseResult : utility.executeResult) = c.code;
    std::stringstream empty;

    // Setting the mark first shows that a failing NormalCommand clears it.
    display->redrawPending = true;
    CaptureStdout();
    EXPECT_EQ(normal.run(empty), c.code);
    EXPECT_EQ(GetCapturedStdout(), c.normalOutput);
    EXPECT_FALSE(display->redrawPending);
    // A parser failure stops run() before execute, so executed is true only in the execute rows.
    EXPECT_EQ(normal.executed, !c.inParser);

    // The mark is set again, so it still being true afterwards proves the utility run left it
    // alone.
    display->redrawPending = true;
    CaptureStdout();
    EXPECT_EQ(utility.run(empty), c.code);
    EXPECT_EQ(GetCapturedStdout(), c.utilityOutput);
    EXPECT_TRUE(display->redrawPending) << "only NormalCommand touches the redraw mark";
  }
}

TEST_F(CommandTest, NormalCommandSuccessMarksRedrawAndPrintsNothing) {
  FakeCommand<NormalCommand> command;
  // Starting from false shows that success is what sets the mark.
  display->redrawPending = false;
  std::stringstream empty;
  CaptureStdout();
  EXPECT_EQ(command.run(empty), OK);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_TRUE(display->redrawPending);
}

// Only name is overridden, so run() reaches the inherited parseArguments.
class DefaultCommand : public NormalCommand {
 public:
  std::string name() const override { return "stub"; }
};

TEST_F(CommandTest, DefaultParserRefusesEveryUse) {
  DefaultCommand command;
  std::stringstream words("a b");
  CaptureStdout();
  EXPECT_EQ(command.run(words), NOT_IMPLEMENTED);
  EXPECT_EQ(GetCapturedStdout(), "stub: Argument parsing error 8\nTry 'help'.\nNot implemented.\n");
  std::string rest;
  std::getline(words, rest);
  // The inherited parser returns NOT_IMPLEMENTED (8) without consuming any input.
  EXPECT_EQ(rest, "a b") << "the default parser reads nothing";
}

TEST_F(CommandTest, MatchesWordAndAliasesExactly) {
  FakeCommand<NormalCommand> command;
  EXPECT_TRUE(command.matches("fake"));
  EXPECT_TRUE(command.matches("fk"));
  EXPECT_TRUE(command.matches("Fake"));
  EXPECT_FALSE(command.matches("FAKE"));
  EXPECT_FALSE(command.matches(""));
  EXPECT_FALSE(command.matches("fake "));
}

// Words are split on single blanks. Two blanks give an empty word between them ("a  b" gives a,
// "", b), and a leading blank gives an empty first word. A trailing blank ends the words without
// adding an empty one.
TEST(ReadWordTest, FollowsTheBlankSeparatedWordRule) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
    const char* afterFailure;  // what the failing read leaves in the string
  };
  const Case cases[] = {
      {"a b", {"a", "b"}, "b"},      {"a b ", {"a", "b"}, ""},
      {"a  b", {"a", "", "b"}, "b"}, {"", {}, ""},
      {" a", {"", "a"}, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::stringstream line(c.line);
    // Starting from "untouched" lets the "" case show that even the first, failing read writes the
    // word.
    std::string word = "untouched";
    std::vector<std::string> words;
    while (readWord(line, word)) words.push_back(word);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(word, c.afterFailure);
  }
}

TEST_F(CommandTest, ReadDoodleSetIsStrict) {
  struct Case {
    const char* line;
    ResultCode code;
    std::unordered_set<std::string> ids;
  };
  // A trailing blank yields MISSING_ARGUMENT. An unknown id, or the empty word from a double
  // blank, stops with DOODLE_NOT_FOUND. Ids read before the failure stay in the set, so "a x b"
  // leaves {"a"}.
  const Case cases[] = {
      {"a b", OK, {"a", "b"}},           {"a b ", MISSING_ARGUMENT, {"a", "b"}},
      {"", MISSING_ARGUMENT, {}},        {"a x b", DOODLE_NOT_FOUND, {"a"}},
      {"a  b", DOODLE_NOT_FOUND, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::stringstream words(c.line);
    std::unordered_set<std::string> out;
    EXPECT_EQ(NormalCommand::readDoodleSet(words, out), c.code);
    EXPECT_EQ(out, c.ids);
  }
}

TEST_F(CommandTest, ReadDoodleSetAddsToWhatTheCallerHeld) {
  std::stringstream words("a");
  // out is not cleared, so the result is the union of the words and what it already held.
  std::unordered_set<std::string> out{"b"};
  EXPECT_EQ(NormalCommand::readDoodleSet(words, out), OK);
  EXPECT_EQ(out, (std::unordered_set<std::string>{"a", "b"}));
}

TEST_F(CommandTest, ReadArgumentSetKeepsOnlyKnownIds) {
  // Unlike readDoodleSet, this reader never fails: it drops unknown words and the empty word that
  // two blanks produce, and keeps the known ones.
  setLine("a unknown  b ");
  EXPECT_EQ(session->readArgumentSet(), (std::unordered_set<std::string>{"a", "b"}));
  // Even with a record under the empty id, the empty word from "a  b" is still dropped.
  session->nodeCache[""].name = "";
  setLine("a  b");
  EXPECT_EQ(session->readArgumentSet(), (std::unordered_set<std::string>{"a", "b"}))
      << "the empty id is never kept";
}

TEST_F(CommandTest, ResolveTargetsFallsBackFromWordsToSelectionToView) {
  std::unordered_set<std::string> out;
  display->view.add("b");
  session->selection = {"a"};

  setLine("b");
  // The same out is reused, and each call replaces its contents rather than adding to them.
  EXPECT_EQ(NormalCommand::resolveTargets(out), OK);
  EXPECT_EQ(out, (std::unordered_set<std::string>{"b"}));

  // No word names a known doodle, so the selection {"a"} is used.
  setLine("nothing known");
  EXPECT_EQ(NormalCommand::resolveTargets(out), OK);
  EXPECT_EQ(out, (std::unordered_set<std::string>{"a"}));

  session->selection.clear();
  setLine("");
  EXPECT_EQ(NormalCommand::resolveTargets(out), OK);
  // The view already held "origin" before "b" was added.
  EXPECT_EQ(out, (std::unordered_set<std::string>{"origin", "b"}));

  display->view.clear();
  setLine("");
  // With words, selection and view all empty there is nothing to act on, and out is left empty.
  EXPECT_EQ(NormalCommand::resolveTargets(out), DOODLE_NOT_FOUND);
  EXPECT_TRUE(out.empty());
}

// The saved node cache and connectome of dir, free of hash order and of the save's time.
std::string savedState(const TempDir& dir) {
  NodeCache cache;
  std::filesystem::file_time_type time;
  std::string version;
  // The save time and version are read but kept out of the result, so a later save of the same
  // state compares equal.
  EXPECT_EQ(readNodeCache(cache, dir.path(), time, version), OK);
  Wumbix::Mpg graph;
  EXPECT_EQ(readConnectome(graph, dir.path()), OK);
  std::string state = dump(graph);
  // Each record is printed on its own line after the graph dump, so two states compare as plain
  // strings.
  for (const auto& [id, record] : view(cache)) state += testing::PrintToString(record) + "\n";
  return state;
}

// A line end typed on a terminal (Ctrl-V Ctrl-J) is a byte of the word, and no line of the state
// files can hold it: every command that makes a doodle or layer of a word refuses the name before
// it changes anything, and the save after them writes.
TEST(AcceptNameTest, ANameWithALineEndIsRefusedOnATerminalAndTheSaveThenWrites) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  TempDir dir;
  dir.write("a.txt", "a");
  dir.write("b.txt", "b");
  // init, then a save followed by a quit without saving, gives the baseline that the end of the
  // test compares against.
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  ASSERT_EQ(runWumbix(dir.path(), {}, "save\n" + QUIT_WITHOUT_SAVING).status, 0);
  const std::string saved = savedState(dir);
  struct Case {
    std::string before;  // the words before the name, and after it
    std::string after;
    std::string failure;
  };
  // Most rows end with this description; the "layer" and "text" rows print only the failure line.
  const std::string unknown = "\r\nUnknown error.\r\n";
  // "after" supplies the words some commands need past the name, such as the a.txt that star takes
  // after it.
  const Case cases[] = {
      {"layer ", "", "layer: Failed with error 7\r\n"},
      {"new ", "", "new: Failed with error 7" + unknown},
      {"rename a.txt ", "", "rename: Failed with error 7" + unknown},
      {"chain a.txt ", "", "chain: Failed with error 7" + unknown},
      {"star ", " a.txt", "star: Failed with error 7" + unknown},
      {"merge ", " a.txt b.txt", "merge: Failed with error 7" + unknown},
      {"project ", "", "project: Failed with error 7" + unknown},
      {"flatten ", "", "flatten: Failed with error 7" + unknown},
      {"replace a.txt ", "", "replace: Failed with error 7" + unknown},
      {"text ", "", "text: Failed with error 7\r\n"},
  };
  PtySession pty(dir.path());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
  // project and flatten refuse an empty selection before they look at the name.
  pty.send("select a.txt b.txt\r");
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // The terminal echoes the control byte back as part of the word, and the refusal quotes the
    // line end as \x0a. Output lines end in \r\n because the pseudo-terminal translates them.
    pty.send(c.before + "a\x16\nb" + c.after + "\r");
    EXPECT_TRUE(pty.expect("Invalid name: \"a\\x0ab\"\r\n" + c.failure + PROMPT))
        << testing::PrintToString(pty.unmatched());
  }
  pty.send("save\r");
  EXPECT_TRUE(pty.expect("Wumbix Saved\r\n" + PROMPT)) << testing::PrintToString(pty.unmatched());
  pty.send(CTRL_D);
  ASSERT_TRUE(pty.expect(QUIT_QUESTION)) << pty.unmatched();
  pty.send("n\n");
  EXPECT_EQ(pty.wait(), 0) << pty.output();
  // After ten refusals and a save, the files match the baseline exactly.
  EXPECT_EQ(savedState(dir), saved);
  // No connectome entry besides "base" exists, so the refused "layer" wrote no file.
  EXPECT_EQ(entriesBelow(dir / CONNECTOME_DIR), std::set<std::string>{"base"});
}

}  // namespace
