// The bound keys: their actions in-process, and the keys as terminals send them.
#include "cli/key_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/commands/registry.h"
#include "cli/commands/selection.h"
#include "cli/glyphs.h"
#include "tests/support/binary_runner.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace {

using Ids = std::unordered_set<std::string>;

// The REPL's three objects over an empty session, the layers "base", "ideas" and "notes" active,
// drawn once.
struct KeyScene {
  KeyScene() {
    app.lineEditor = std::make_shared<LineEditor>();
    app.session = std::make_shared<ReplSession>(dir.path());
    app.display = std::make_shared<ReplDisplayController>(app.session);
    for (const std::string layer : {"base", "ideas", "notes"}) {
      app.session->connectome.addLayer(layer);
      app.session->layerMask.insert(layer);
    }
    for (const auto& layer : app.session->layerMask) order.push_back(layer);
    app.display->render(app.display->view, app.session);
  }

  TempDir dir;
  AppState app;
  std::vector<std::string> order;  // the mask's members in its iteration order
};

TEST(KeyActionsTest, LayerKeysWalkTheMaskInItsOrderAndWrap) {
  KeyScene scene;
  ReplSession& session = *scene.app.session;
  const auto& order = scene.order;
  struct Case {
    std::string current;
    bool next;
    std::string after;
  };
  const std::vector<Case> cases = {
      {order[0], true, order[1]},  {order[2], true, order[0]},  {"nosuch", true, order[0]},
      {order[1], false, order[0]}, {order[0], false, order[2]}, {"nosuch", false, order[2]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current + (c.next ? " up" : " down"));
    session.currentLayer = c.current;
    // The render repairs a current layer outside the mask, so the action must decide first.
    auto result = c.next ? switchToNextLayer(scene.app, LineEditor::KEY_PAGE_UP)
                         : switchToPreviousLayer(scene.app, LineEditor::KEY_PAGE_DOWN);
    EXPECT_EQ(result, LineEditor::ActionResult::Continue);
    EXPECT_EQ(session.currentLayer, c.after);
  }
}

TEST(KeyActionsTest, LayerKeysWithASingleOrNoLayer) {
  KeyScene scene;
  ReplSession& session = *scene.app.session;
  session.layerMask = {"ideas"};
  session.currentLayer = BASE;
  switchToNextLayer(scene.app, 0);
  EXPECT_EQ(session.currentLayer, "ideas");
  switchToPreviousLayer(scene.app, 0);
  EXPECT_EQ(session.currentLayer, "ideas");
  // An emptied mask is left to the render, which puts "base" back.
  session.layerMask.clear();
  switchToNextLayer(scene.app, 0);
  switchToPreviousLayer(scene.app, 0);
  EXPECT_EQ(session.layerMask, Ids{BASE});
  EXPECT_EQ(session.currentLayer, BASE);
}

TEST(KeyActionsTest, KeysRedrawWithoutTouchingThePendingRedraw) {
  KeyScene scene;
  ReplDisplayController& display = *scene.app.display;
  display.redrawPending = false;
  toggleFocusSelected(scene.app, LineEditor::KEY_CTRL_S);
  EXPECT_EQ(scene.app.session->selection, Ids{ORIGIN});
  EXPECT_NE(display.frame.find(ORIGIN + SELECTION_MARK), std::string::npos) << display.frame;
  EXPECT_FALSE(display.redrawPending);
  toggleFocusSelected(scene.app, LineEditor::KEY_CTRL_S);
  EXPECT_EQ(scene.app.session->selection, Ids{});
  EXPECT_EQ(display.frame.find(SELECTION_MARK), std::string::npos) << display.frame;
}

TEST(KeyActionsTest, CtrlGRunsTheGrowAsACommandWould) {
  KeyScene scene;
  AppState& app = scene.app;
  selectSubcommands.clear();
  selectSubcommands.push_back(std::make_unique<SelectAll>());
  selectSubcommands.push_back(std::make_unique<SelectAuto>());
  selectSubcommands.push_back(std::make_unique<SelectClear>());
  selectSubcommands.push_back(std::make_unique<SelectGrow>());
  NormalCommand::session = app.session;
  NormalCommand::display = app.display;
  app.session->connectome.link(ORIGIN, "x", BASE);
  app.session->nodeCache[ORIGIN] = DoodleRecord{true, false, false, STATE_DIR / ORIGIN, ORIGIN};
  app.session->nodeCache["x"] = DoodleRecord{true, false, false, STATE_DIR / "x", "x"};
  app.session->selection = {"x"};
  app.display->view.add("x");
  app.display->redrawPending = false;
  runSelectGrow(app, LineEditor::KEY_CTRL_G);
  EXPECT_EQ(app.session->selection, (Ids{"x", ORIGIN}));
  EXPECT_TRUE(app.display->redrawPending);
  EXPECT_NE(app.display->frame.find("[origin]" + std::string(SELECTION_MARK)), std::string::npos)
      << app.display->frame;
  NormalCommand::session.reset();
  NormalCommand::display.reset();
  selectSubcommands.clear();
}

// In a terminal: a workspace of a.txt and b.txt with both in view, the focus on "origin", nothing
// selected, and "vers" typed at the prompt.
class KeyActionsPtyTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
    dir.write("a.txt", "a");
    dir.write("b.txt", "b");
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  }

  void start(const PtySession::Environment& environment = {}) {
    pty = std::make_unique<PtySession>(dir.path(), std::vector<std::string>{}, environment);
    ASSERT_TRUE(pty->expect(PROMPT)) << pty->output();
    for (const char* line : {"select a.txt b.txt\r", "select clear\r"}) {
      pty->send(line);
      ASSERT_TRUE(pty->expect(PROMPT)) << pty->unmatched();
    }
    pty->send("vers");
    ASSERT_TRUE(pty->expect("vers")) << pty->unmatched();
  }

  // Presses key and expects a new frame holding marker, then the prompt with the typed text.
  void press(const std::string& key, const std::string& marker) {
    pty->send(key);
    ASSERT_TRUE(pty->expect(marker)) << testing::PrintToString(pty->unmatched());
    ASSERT_TRUE(pty->expect(PROMPT + "vers")) << testing::PrintToString(pty->unmatched());
  }

  // Enters the typed line, which runs nothing, and quits without saving.
  void finish() {
    pty->send("\r");
    ASSERT_TRUE(pty->expect(PROMPT)) << pty->unmatched();
    pty->send("\x04");
    ASSERT_TRUE(pty->expect(QUIT_QUESTION)) << pty->unmatched();
    pty->send("n\n");
    EXPECT_EQ(pty->wait(), 0) << pty->output();
  }

  // The history's lines without their time stamps.
  std::vector<std::string> history() const {
    std::vector<std::string> lines;
    std::istringstream text(dir.read(".wumbix/history.txt"));
    for (std::string line; std::getline(text, line);) {
      if (line.rfind("### ", 0) != 0) lines.push_back(line);
    }
    return lines;
  }

  static std::string focusRow(const std::string& name) {
    return cat({" ", GLYPH_CIRCLE, " ", name, "\r\n"});
  }
  static std::string selectedRow(const std::string& name) {
    return cat({GLYPH_CIRCLE, " ", RESET, name, SELECTION_MARK, "\r\n"});
  }

  static inline const std::string PROMPT = GREY + "<wumbix> " + RESET;
  TempDir dir;
  std::unique_ptr<PtySession> pty;
};

TEST_F(KeyActionsPtyTest, FocusKeysMoveTheFocusAndKeepTheTypedLine) {
  start();
  press("\x1b[1;5B", focusRow("a.txt"));  // Ctrl-Down wraps from the last row to the first
  press("\x1bj", focusRow("b.txt"));      // Meta-J
  press("\x1b[1;5A", focusRow("a.txt"));  // Ctrl-Up
  press("\x1bK", focusRow("[origin]"));   // Meta-Shift-K wraps from the first row to the last
  press("\x1bl", focusRow("a.txt"));      // Meta-L: the neighbour after "origin", wrapping
  press("\x1bJ", focusRow("b.txt"));
  // Meta-H twice: to b.txt's only neighbour, then to that one's first, which is not b.txt.
  press("\x1bh", focusRow("[origin]"));
  press("\x1bH", focusRow("a.txt"));
  finish();
  EXPECT_EQ(history(), (std::vector<std::string>{"select a.txt b.txt", "select clear", "vers"}));
}

TEST_F(KeyActionsPtyTest, CtrlSTogglesTheFocusAndCtrlGGrowsTheSelection) {
  start();
  press("\x13", cat({" ", GLYPH_CIRCLE, " [origin]", SELECTION_MARK, "\r\n"}));
  press("\x13", focusRow("[origin]"));
  press("\x1bj", focusRow("a.txt"));
  press("\x13", cat({" ", GLYPH_CIRCLE, " a.txt", SELECTION_MARK, "\r\n"}));
  press("\x07", selectedRow("[origin]"));
  finish();
  EXPECT_EQ(history(), (std::vector<std::string>{"select a.txt b.txt", "select clear", "vers"}));
}

TEST_F(KeyActionsPtyTest, EveryTerminalsSequenceForAFocusKeyActs) {
  start();
  // Rows a.txt, b.txt, origin: each press moves one row, wrapping.
  const std::vector<std::pair<std::string, std::string>> presses = {
      {"\x1bOb", "a.txt"},    {"\x1b[5B", "b.txt"}, {"\x1bO5B", "[origin]"}, {"\x1b[1;5B", "a.txt"},
      {"\x1bOa", "[origin]"}, {"\x1b[5A", "b.txt"}, {"\x1bO5A", "a.txt"},    {"\x1bk", "[origin]"},
  };
  for (const auto& [key, focus] : presses) {
    SCOPED_TRACE(testing::PrintToString(key));
    press(key, focusRow(focus));
  }
  finish();
}

TEST_F(KeyActionsPtyTest, PageKeysSwitchTheCurrentLayer) {
  start();
  pty->send("\x15layer ideas\r");
  ASSERT_TRUE(pty->expect(">>" + RESET + "[ideas]" + RESET + "<< ")) << pty->unmatched();
  ASSERT_TRUE(pty->expect(PROMPT)) << pty->unmatched();
  pty->send("vers");
  ASSERT_TRUE(pty->expect("vers"));
  // With two layers active, either key reaches the other one.
  press("\x1b[5~", ">>" + RESET + "[base]" + RESET + "<< ");
  press("\x1b[6~", ">>" + RESET + "[ideas]" + RESET + "<< ");
  press("\x1b[6~", ">>" + RESET + "[base]" + RESET + "<< ");
  finish();
}

TEST_F(KeyActionsPtyTest, KeysActInTheViKeymapsToo) {
  dir.write("inputrc", "set editing-mode vi\n");
  start({{"INPUTRC", (dir / "inputrc").string()}});
  press("\x13", cat({" ", GLYPH_CIRCLE, " [origin]", SELECTION_MARK, "\r\n"}));
  press("\x1bj", focusRow("a.txt"));
  finish();
}

TEST_F(KeyActionsPtyTest, TabCompletesCommandsAndIdsAndListsSeveral) {
  start();
  pty->send("\x15vers\t");
  ASSERT_TRUE(pty->expect("ion")) << pty->unmatched();
  pty->send("\r");
  ASSERT_TRUE(pty->expect("wumbix cli 2025.alpha.5\r\n")) << pty->unmatched();
  ASSERT_TRUE(pty->expect(PROMPT)) << pty->unmatched();
  pty->send("select b.t\t");
  ASSERT_TRUE(pty->expect("xt")) << pty->unmatched();
  pty->send("\r");
  ASSERT_TRUE(pty->expect(selectedRow("b.txt"))) << pty->unmatched();
  ASSERT_TRUE(pty->expect(PROMPT)) << pty->unmatched();
  // Two ids share only what is typed: they are listed, and the line stays as typed.
  std::size_t from = pty->output().size();
  pty->send("link \t");
  // The listing is complete once the prompt and the typed text are drawn again below it.
  ASSERT_TRUE(pty->expect(PROMPT + "link ")) << pty->unmatched();
  std::string listing = pty->output().substr(from);
  for (const char* id : {"a.txt", "b.txt", "origin", "base", "meta"}) {
    EXPECT_NE(listing.find(id), std::string::npos) << id;
  }
  pty->send("\x15");
  pty->send("\x04");
  ASSERT_TRUE(pty->expect(QUIT_QUESTION)) << pty->unmatched();
  pty->send("n\n");
  EXPECT_EQ(pty->wait(), 0);
  EXPECT_EQ(history(), (std::vector<std::string>{"select a.txt b.txt", "select clear", "version",
                                                 "select b.txt"}));
}

// The REPL asks before it lists more than 128 candidates, and lists nothing when told not to.
TEST_F(KeyActionsPtyTest, TabAsksBeforeListingMoreThan128Ids) {
  // With a.txt, b.txt, origin, base and meta: 128 ids, then 129.
  for (int i = 1; i <= 123; ++i) dir.write("f" + std::to_string(i) + ".txt", "");
  start();
  std::size_t from = pty->output().size();
  pty->send("\x15link \t");
  ASSERT_TRUE(pty->expect("f123.txt")) << pty->unmatched();
  ASSERT_TRUE(pty->expect(PROMPT + "link ")) << pty->unmatched();
  EXPECT_EQ(pty->output().find("possibilities", from), std::string::npos);
  pty->send("\x15");
  finish();

  dir.write("f124.txt", "");
  start();
  pty->send("\x15link \t");
  ASSERT_TRUE(pty->expect("\r\nDisplay all 129 possibilities? (y or n)")) << pty->unmatched();
  from = pty->output().size();
  pty->send("n");
  ASSERT_TRUE(pty->expect(PROMPT + "link ")) << pty->unmatched();
  EXPECT_EQ(pty->output().find(".txt", from), std::string::npos) << pty->output().substr(from);
  pty->send("\t");
  ASSERT_TRUE(pty->expect("(y or n)")) << pty->unmatched();
  pty->send("y");
  ASSERT_TRUE(pty->expect("f124.txt")) << pty->unmatched();
  ASSERT_TRUE(pty->expect(PROMPT + "link ")) << pty->unmatched();
  pty->send("\x15");
  finish();
}

}  // namespace
