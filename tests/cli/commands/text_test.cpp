// "text": the doodle or file made first, and the editor run on exactly one path, whatever the file
// is called.
#include "cli/commands/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cli/line_editor.h"
#include "tests/support/binary_runner.h"
#include "tests/support/command_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/shell_quoted.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string NO_EDITOR = "Set your $EDITOR environment variable to use this command.\n";
const std::string FAILED_LINE = "text: Failed with error 9\n";
const std::string CLEAR_SCREEN = "\033c\033[H\033[2J";

// Sets EDITOR (or unsets it, for none) while it lives, then puts the old value back.
class EditorVariable {
 public:
  explicit EditorVariable(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("EDITOR")) old_ = old;
    if (value) {
      setenv("EDITOR", value->c_str(), 1);
    } else {
      unsetenv("EDITOR");
    }
  }
  ~EditorVariable() {
    if (old_) {
      setenv("EDITOR", old_->c_str(), 1);
    } else {
      unsetenv("EDITOR");
    }
  }

 private:
  std::optional<std::string> old_;
};

// A workspace after its first refresh with the file a.txt in "base", an abstract doodle "idea"
// in "base", and beside it a fake editor that writes the number of its arguments and each of them
// on a line of its own into a log.
class TextTest : public testing::Test, protected CommandRunner {
 protected:
  void SetUp() override {
    session->nodeCache = initialCache();
    session->connectome = initialGraph();
    dir.write("a.txt", "kept");
    session->nodeCache["a.txt"] = fileRecord("a.txt");
    session->connectome.link(ORIGIN, "a.txt", BASE);
    session->nodeCache["idea"] = abstractRecord("idea");
    session->connectome.link(ORIGIN, "idea", BASE);
    tools.write("editor", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " +
                              shellQuoted((tools / "log").string()) + "\n");
    fs::permissions(tools / "editor", fs::perms::owner_all);
  }

  // The arguments the fake editor received, one a line; empty when it never ran.
  std::string editorLog() const { return tools.read("log"); }
  std::string fakeEditor() const { return shellQuoted((tools / "editor").string()); }

  TempDir tools;
  Text text;
};

TEST_F(TextTest, NewIdBecomesALinkedFileDoodleWithAnEmptyFileEvenWithoutEditor) {
  EditorVariable editor(std::nullopt);
  Outcome r = run(text, "notes.md");
  EXPECT_EQ(r.code, FAILED);
  EXPECT_EQ(r.out, "notes.md created\n" + NO_EDITOR + FAILED_LINE);
  EXPECT_EQ(view(session->nodeCache.at("notes.md")), view(fileRecord("notes.md")));
  EXPECT_TRUE(session->connectome.neighbours(ORIGIN, BASE).count("notes.md"));
  EXPECT_TRUE(fs::is_regular_file(dir / "notes.md"));
  EXPECT_EQ(dir.read("notes.md"), "");
}

TEST_F(TextTest, AnExistingFileOutsideEveryLayerKeepsItsContent) {
  EditorVariable editor(std::nullopt);
  dir.write("old.txt", "precious");
  Outcome r = run(text, "old.txt");
  // The doodle is new, but its file is not.
  EXPECT_EQ(r.out, "editing old.txt\n" + NO_EDITOR + FAILED_LINE);
  EXPECT_EQ(dir.read("old.txt"), "precious");
  EXPECT_TRUE(session->connectome.isInLayer("old.txt", BASE));
}

TEST_F(TextTest, ARecordInASubfolderGetsNoStrayFileAtTheTop) {
  EditorVariable editor(fakeEditor());
  dir.write("docs/plan.md", "plan");
  session->nodeCache["plan.md"] = fileRecord("docs/plan.md");
  Outcome r = run(text, "plan.md");
  EXPECT_EQ(r.code, OK);
  EXPECT_FALSE(dir.exists("plan.md"));
  EXPECT_EQ(editorLog(), "1\n" + (dir / "docs/plan.md").string() + "\n");
}

// A folder replaced by a link to one outside, after the start (the doodle is in view) or before
// it (only its record is left): the editor would write outside the tree.
TEST_F(TextTest, AFileThroughAFolderThatIsASymbolicLinkIsRefused) {
  EditorVariable editor("sh -c \"echo EDITED >> \\\"\\$0\\\"\"");
  TempDir outside;
  outside.write("plan.md", "outside\n");
  fs::create_directory_symlink(outside.path(), dir / "notes");
  session->nodeCache["plan.md"] = fileRecord("notes/plan.md");
  session->nodeCache["x.md"] = fileRecord("notes/x.md");
  session->connectome.link(ORIGIN, "plan.md", BASE);
  for (const std::string id : {"plan.md", "x.md"}) {
    SCOPED_TRACE(id);
    const std::string before = dump(session->connectome);
    const NodeCache records = session->nodeCache;
    Outcome r = run(text, id);
    EXPECT_EQ(r.code, FAILED);
    EXPECT_EQ(r.out, "Error: could not edit \"notes/" + id +
                         "\": a directory on its path is a symbolic link\n" + FAILED_LINE);
    EXPECT_EQ(dump(session->connectome), before);
    EXPECT_EQ(view(session->nodeCache), view(records));
  }
  EXPECT_EQ(entriesBelow(outside.path()), std::set<std::string>{"plan.md"});
  EXPECT_EQ(outside.read("plan.md"), "outside\n");
}

TEST_F(TextTest, ACurrentLayerThatDoesNotExistSkipsOnlyTheLink) {
  EditorVariable editor(std::nullopt);
  session->currentLayer = "gone";
  Outcome r = run(text, "notes.md");
  EXPECT_EQ(r.out,
            "The current layer \"gone\" does not exist; notes.md was not linked.\n"
            "notes.md created\n" +
                NO_EDITOR + FAILED_LINE);
  EXPECT_TRUE(session->nodeCache.count("notes.md"));
  EXPECT_TRUE(dir.exists("notes.md"));
  EXPECT_FALSE(session->connectome.hasDoodle("notes.md"));
  EXPECT_FALSE(session->connectome.hasLayer("gone"));
}

TEST_F(TextTest, ANameThatWouldLeaveTheTreeIsRefused) {
  EditorVariable editor(fakeEditor());
  for (const std::string name : {"..", ".", "../escape", "sub/file"}) {
    SCOPED_TRACE(name);
    const auto before = entriesBelow(dir.path());
    Outcome r = run(text, name);
    EXPECT_EQ(r.code, INVALID_ARGUMENT);
    EXPECT_EQ(r.out, "Invalid name: \"" + name + "\"\ntext: Failed with error 7\n");
    EXPECT_FALSE(session->nodeCache.count(name));
    EXPECT_EQ(entriesBelow(dir.path()), before);
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape"));
    EXPECT_EQ(editorLog(), "");
  }
}

TEST_F(TextTest, AnAbstractDoodleBecomesAFileDoodleAtTheTopWithoutAFileYet) {
  EditorVariable editor(std::nullopt);
  Outcome r = run(text, "idea");
  EXPECT_EQ(r.out, "creating file idea\n" + NO_EDITOR + FAILED_LINE);
  EXPECT_EQ(view(session->nodeCache.at("idea")), view(fileRecord("idea")));
  EXPECT_FALSE(dir.exists("idea"));
}

// Its file would be the state directory itself: the record stays abstract and no editor runs.
TEST_F(TextTest, AnAbstractDoodleNamedAfterTheStateDirectoryGetsNoFile) {
  EditorVariable editor(fakeEditor());
  session->nodeCache[".wumbix"] = abstractRecord(".wumbix");
  session->connectome.link(ORIGIN, ".wumbix", BASE);
  Outcome r = run(text, ".wumbix");
  EXPECT_EQ(r.code, FAILED);
  EXPECT_EQ(r.out, "Error: could not edit \".wumbix\": Operation not permitted\n" + FAILED_LINE);
  EXPECT_EQ(view(session->nodeCache.at(".wumbix")), view(abstractRecord(".wumbix")));
  EXPECT_EQ(editorLog(), "");
}

TEST_F(TextTest, AConnectomeDoodleWithoutARecordIsNotFound) {
  EditorVariable editor(fakeEditor());
  session->connectome.link(ORIGIN, "ghost", BASE);
  Outcome r = run(text, "ghost");
  EXPECT_EQ(r.code, DOODLE_NOT_FOUND);
  EXPECT_EQ(r.out, "text: Failed with error 2\n");
  EXPECT_FALSE(session->nodeCache.count("ghost"));
  EXPECT_FALSE(dir.exists("ghost"));
  EXPECT_EQ(editorLog(), "");
}

TEST_F(TextTest, TheSpecialDoodlesGetNoFile) {
  EditorVariable editor(fakeEditor());
  for (const std::string& special : {ORIGIN, BASE, META}) {
    const NodeCache records = session->nodeCache;
    Outcome r = run(text, special);
    EXPECT_EQ(r.code, FAILED) << special;
    EXPECT_EQ(r.out, special + " is a special doodle and has no file.\n" + FAILED_LINE) << special;
    EXPECT_EQ(view(session->nodeCache), view(records)) << special;
    EXPECT_FALSE(dir.exists(special)) << special;
  }
  EXPECT_EQ(editorLog(), "");
}

TEST_F(TextTest, AFileDoodleIsEditedInPlace) {
  EditorVariable editor(fakeEditor());
  display->redrawPending = false;
  Outcome r = run(text, "a.txt");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "editing a.txt\n");
  EXPECT_EQ(editorLog(), "1\n" + (dir / "a.txt").string() + "\n");
  EXPECT_EQ(dir.read("a.txt"), "kept");
  EXPECT_TRUE(display->redrawPending);
}

// What an editor that failed, or that the shell could not start, said must stay on the screen:
// only a run that ended with status 0 asks for the view to be drawn again. The command's own
// outcome is the same either way.
TEST_F(TextTest, OnlyAnEditorThatEndedWellHasTheViewDrawnAgain) {
  tools.write("killed", "#!/bin/sh\nkill -TERM $$\n");
  fs::permissions(tools / "killed", fs::perms::owner_all);
  struct Case {
    std::string editor;
    bool redraw;
  };
  const Case cases[] = {
      {fakeEditor(), true},
      {"true", true},
      {"false", false},
      {"exit 3 #", false},
      {"no-such-editor-here", false},
      {shellQuoted((tools / "killed").string()), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editor);
    EditorVariable editor(c.editor);
    display->redrawPending = false;
    Outcome r = run(text, "a.txt");
    EXPECT_EQ(r.code, OK);
    EXPECT_EQ(r.out, "editing a.txt\n");
    EXPECT_EQ(display->redrawPending, c.redraw);
  }
}

TEST_F(TextTest, NoNameFailsAndChangesNothingAfterASuccessfulLine) {
  EditorVariable editor(fakeEditor());
  ASSERT_EQ(run(text, "notes.md").code, OK);
  fs::remove(tools / "log");
  const NodeCache records = session->nodeCache;
  const auto files = entriesBelow(dir.path());
  Outcome r = run(text, "");
  EXPECT_EQ(r.code, FAILED);
  EXPECT_EQ(r.out, "text: Argument parsing error 9\nTry 'help'.\n");
  EXPECT_EQ(view(session->nodeCache), view(records));
  EXPECT_EQ(entriesBelow(dir.path()), files);
  EXPECT_EQ(editorLog(), "");
}

TEST_F(TextTest, TheEditorGetsOneArgumentWhateverTheFileIsCalled) {
  EditorVariable editor(fakeEditor());
  // A typed id holds no blank, but the folder of a scanned file may.
  const std::string id = "it's;$(touch${IFS}X)\"$HOME\"`touch${IFS}Y`.txt";
  const std::string path = "my \"notes\" $HOME; $(touch X) `touch Y`/" + id;
  dir.write(path, "notes");
  session->nodeCache[id] = fileRecord(path);
  for (const std::string& line : {"new-" + id, id}) {
    SCOPED_TRACE(line);
    fs::remove(tools / "log");
    Outcome r = run(text, line);
    EXPECT_EQ(r.code, OK);
    const std::string& file = line == id ? path : line;
    EXPECT_EQ(r.out, line == id ? "editing " + id + "\n" : line + " created\n");
    EXPECT_EQ(editorLog(), "1\n" + (dir / file).string() + "\n");
  }
  EXPECT_EQ(dir.read(path), "notes");
  for (const char* planted : {"X", "Y"}) {
    EXPECT_FALSE(dir.exists(planted));
    EXPECT_FALSE(fs::exists(planted));
    EXPECT_FALSE(tools.exists(planted));
  }
}

TEST_F(TextTest, AnEditorValueWithOptionsIsRunAsTheShellWouldRunIt) {
  EditorVariable editor(fakeEditor() + " -c 'set tw=72' --wait");
  ASSERT_EQ(run(text, "a.txt").code, OK);
  EXPECT_EQ(editorLog(), "4\n-c\nset tw=72\n--wait\n" + (dir / "a.txt").string() + "\n");
}

TEST_F(TextTest, AnEditorValueOfBlanksOnlyCountsAsUnset) {
  // Run as a command of its own, the file would leave a mark.
  dir.write("a.txt", "#!/bin/sh\ntouch " + shellQuoted((dir / "ran").string()) + "\n");
  fs::permissions(dir / "a.txt", fs::perms::owner_all);
  for (const std::string value : {"", " ", "\t", " \t\n "}) {
    EditorVariable editor(value);
    Outcome r = run(text, "a.txt");
    EXPECT_EQ(r.out, "editing a.txt\n" + NO_EDITOR + FAILED_LINE) << "[" << value << "]";
    EXPECT_FALSE(dir.exists("ran")) << "[" << value << "]";
  }
}

// The folder of a saved doodle is replaced by a link before the start: only the record is left.
TEST(TextBinaryTest, AFolderReplacedByALinkBeforeTheStartIsRefusedAsDeleteRefusesIt) {
  TempDir dir;
  TempDir outside;
  outside.write("plan.md", "outside\n");
  dir.write("notes/plan.md", "plan\n");
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  ASSERT_EQ(runWumbix(dir.path(), {}, "save\n" + QUIT_WITHOUT_SAVING).status, 0);
  fs::remove_all(dir / "notes");
  fs::create_directory_symlink(outside.path(), dir / "notes");
  RunResult r =
      runWumbix(dir.path(), {}, MARKER + "delete plan.md\ntext plan.md\n" + QUIT_WITHOUT_SAVING);
  const std::string linked = "\"notes/plan.md\": a directory on its path is a symbolic link\n";
  EXPECT_EQ(afterMarker(r.out), "Error: could not delete " + linked +
                                    "delete: Failed with error 9\nUnknown error.\n"
                                    "Error: could not edit " +
                                    linked + FAILED_LINE + QUIT_QUESTION);
  EXPECT_EQ(entriesBelow(outside.path()), std::set<std::string>{"plan.md"});
  EXPECT_EQ(outside.read("plan.md"), "outside\n");
}

// A record that names a file in the state directory, whatever its spelling, never gets it edited
// or opened: the editor and the opener would act on the workspace's own state. ("1" answers the
// start's question about the missing other.txt.)
TEST(TextBinaryTest, ARecordInTheStateDirectoryIsNeitherEditedNorOpened) {
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  ASSERT_EQ(runWumbix(dir.path(), {}, "save\n" + QUIT_WITHOUT_SAVING).status, 0);
  dir.write(".wumbix/notes.txt", "state\n");
  std::ofstream(dir / ".wumbix/node-cache", std::ios::app)
      << ".wumbix/notes.txt,0\n./.wumbix/other.txt,0\n";
  const std::string cache = dir.read(".wumbix/node-cache");
  RunResult r = runWumbix(
      dir.path(), {},
      "1\n" + MARKER + "text notes.txt\ntext other.txt\nopen notes.txt\n" + QUIT_WITHOUT_SAVING);
  const std::string refused = "\": Operation not permitted\n";
  EXPECT_EQ(afterMarker(r.out), "Error: could not edit \".wumbix/notes.txt" + refused +
                                    FAILED_LINE + "Error: could not edit \".wumbix/other.txt" +
                                    refused + FAILED_LINE +
                                    "Error: could not open \".wumbix/notes.txt" + refused +
                                    "open: Failed with error 9\nUnknown error.\n" + QUIT_QUESTION);
  EXPECT_EQ(dir.read(".wumbix/notes.txt"), "state\n");
  EXPECT_FALSE(dir.exists(".wumbix/other.txt"));
  EXPECT_EQ(dir.read(".wumbix/node-cache"), cache);
}

// Where the user can't write, no file is made: the line says why, and nothing claims "created".
TEST(TextBinaryTest, AFileThatCantBeMadeIsReportedAndNothingIsCreated) {
  if (!canRunUnprivileged()) GTEST_SKIP() << "no user here that file modes apply to";
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  handOverToUnprivileged(dir.path());
  fs::permissions(dir.path(), fs::perms(0555));
  RunResult r =
      runWumbixUnprivileged(dir.path(), {}, MARKER + "text new.md\nsave\n" + QUIT_WITHOUT_SAVING);
  EXPECT_EQ(afterMarker(r.out), "Error: could not edit \"new.md\": Permission denied\n" +
                                    FAILED_LINE + SAVED + QUIT_QUESTION);
  EXPECT_FALSE(dir.exists("new.md"));
  EXPECT_EQ(dir.read(".wumbix/node-cache").find("new.md"), std::string::npos);
}

// In a terminal the editor owns it: it reads the terminal, and what it leaves changed there is
// put back before the view is drawn afresh.
TEST(TextTerminalTest, TheEditorGetsTheTerminalAndTheREPLTakesItBackAfter) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  TempDir dir;
  TempDir tools;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  tools.write("editor", "#!/bin/sh\n[ -t 0 ] && [ -t 1 ] && echo terminal > " +
                            shellQuoted((tools / "log").string()) +
                            "\nstty -echo -icanon\necho EDITED\n");
  fs::permissions(tools / "editor", fs::perms::owner_all);
  const std::string prompt = GREY + "<wumbix> " + RESET;
  PtySession pty(dir.path(), {}, {{"EDITOR", shellQuoted((tools / "editor").string())}});
  ASSERT_TRUE(pty.expect(prompt)) << pty.output();
  pty.send("text notes.md\r");
  ASSERT_TRUE(pty.expect("notes.md created\r\n")) << pty.unmatched();
  ASSERT_TRUE(pty.expect("EDITED")) << pty.unmatched();
  ASSERT_TRUE(pty.expect("\033c\033[H\033[2J")) << pty.unmatched();
  ASSERT_TRUE(pty.expect(prompt)) << pty.unmatched();
  EXPECT_EQ(tools.read("log"), "terminal\n");
  pty.send("\x04");
  ASSERT_TRUE(pty.expect(QUIT_QUESTION)) << pty.unmatched();
  std::optional<termios> asking = pty.terminalModes();
  ASSERT_TRUE(asking);
  EXPECT_TRUE(asking->c_lflag & ICANON);
  EXPECT_TRUE(asking->c_lflag & ECHO);
  pty.send("n\n");
  EXPECT_EQ(pty.wait(), 0) << pty.output();
}

// A command can run the editor before the REPL has read its first line, while the line editor
// has not yet set readline up: the terminal is handed over and taken back all the same, and the
// next line is read there.
TEST(TextTerminalTest, AnEditorRunBeforeTheFirstLineLeavesTheLineEditorReading) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  PtySession pty([] {
    CommandRunner runner;
    runner.session->nodeCache = initialCache();
    runner.session->connectome = initialGraph();
    ReplCommand::lineEditor = std::make_shared<LineEditor>();
    if (!ReplCommand::lineEditor->isTerminal()) return 2;
    EditorVariable editor("true");
    Text text;
    if (runner.run(text, "notes.md").code != OK) return 3;
    std::optional<std::string> line = ReplCommand::lineEditor->input("<typed> ");
    ReplCommand::lineEditor.reset();
    return line == "version" ? 0 : 4;
  });
  ASSERT_TRUE(pty.expect("<typed> ")) << testing::PrintToString(pty.output());
  pty.send("version\r");
  EXPECT_EQ(pty.wait(), 0) << testing::PrintToString(pty.output());
}

// On the screen: the line an editor that failed wrote, or the shell's for one it could not start,
// is still there above the next prompt; after an editor that ended well the view is drawn again.
TEST(TextTerminalTest, WhatAFailedEditorSaidStaysAboveThePrompt) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  TempDir tools;
  tools.write("failing", "#!/bin/sh\necho 'cannot edit here'\nexit 3\n");
  fs::permissions(tools / "failing", fs::perms::owner_all);
  const std::string prompt = GREY + "<wumbix> " + RESET;
  struct Case {
    std::string editor;
    std::string said;  // empty for an editor that ends well
  };
  const Case cases[] = {
      // The shell's reason (not found, or a PATH entry it may not search) follows the name.
      {"no-such-editor", "no-such-editor: "},
      {shellQuoted((tools / "failing").string()), "cannot edit here\r\n"},
      {"true", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editor);
    TempDir dir;
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
    PtySession pty(dir.path(), {}, {{"EDITOR", c.editor}});
    ASSERT_TRUE(pty.expect(prompt)) << pty.output();
    pty.send("text notes.txt\r");
    ASSERT_TRUE(pty.expect("notes.txt created\r\n")) << pty.unmatched();
    if (c.said.empty()) {
      EXPECT_TRUE(pty.expect(CLEAR_SCREEN)) << pty.unmatched();
      ASSERT_TRUE(pty.expect(prompt)) << pty.unmatched();
    } else {
      ASSERT_TRUE(pty.expect(c.said)) << pty.unmatched();
      ASSERT_TRUE(pty.expect(prompt)) << pty.unmatched();
      EXPECT_EQ(pty.output().find(CLEAR_SCREEN, pty.output().find(c.said)), std::string::npos)
          << testing::PrintToString(pty.output());
    }
    EXPECT_EQ(pty.output().find("text: Failed"), std::string::npos) << pty.output();
    pty.send(CTRL_D);
    ASSERT_TRUE(pty.expect(QUIT_QUESTION)) << pty.unmatched();
    pty.send("n\n");
    EXPECT_EQ(pty.wait(), 0) << pty.output();
  }
}

TEST(TextTerminalTest, ACtrlCWhileTheEditorRunsEndsOnlyTheEditor) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  TempDir dir;
  TempDir tools;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  tools.write("editor", "#!/bin/sh\necho READY\nexec sleep 30\n");
  fs::permissions(tools / "editor", fs::perms::owner_all);
  const std::string prompt = GREY + "<wumbix> " + RESET;
  PtySession pty(dir.path(), {}, {{"EDITOR", shellQuoted((tools / "editor").string())}});
  ASSERT_TRUE(pty.expect(prompt)) << pty.output();
  pty.send("text notes.md\r");
  ASSERT_TRUE(pty.expect("READY")) << pty.unmatched();
  pty.send("\x03");
  ASSERT_TRUE(pty.expect(prompt, std::chrono::seconds(5))) << pty.unmatched();
  pty.send("version\r");
  EXPECT_TRUE(pty.expect("wumbix cli 2025.alpha.5")) << pty.unmatched();
  ASSERT_TRUE(pty.expect(prompt)) << pty.unmatched();
  pty.send("\x04");
  ASSERT_TRUE(pty.expect(QUIT_QUESTION)) << pty.unmatched();
  pty.send("n\n");
  EXPECT_EQ(pty.wait(), 0) << pty.output();
}

}  // namespace
