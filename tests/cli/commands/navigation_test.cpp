// The view and navigation commands: lines run in-process on a small model, and end to end on the
// built binary.
#include "cli/commands/navigation.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>

#include "cli/commands/registry.h"
#include "cli/repl.h"
#include "tests/support/binary_runner.h"
#include "tests/support/command_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/pty_harness.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace {

using Ids = std::unordered_set<std::string>;
using Sorted = std::set<std::string>;

// An ordered copy, so comparisons and failure messages do not depend on hash order.
Sorted sorted(const Ids& ids) { return Sorted(ids.begin(), ids.end()); }

// "base": origin-a, a-b, origin-ideas, origin-proj; "ideas": i1-i2, i1-a; "proj": p1-p2, p2-i2.
// Every doodle is abstract; "ideas" and "proj" bear layers.
struct NavigationModel : CommandRunner {
  NavigationModel() {
    session->nodeCache = initialCache();
    for (const char* id : {"a", "b", "i1", "i2", "p1", "p2"}) {
      session->nodeCache[id] = abstractRecord(id);
    }
    // ideas and proj get records with the layer flag, matching their layers in the graph.
    for (const char* id : {"ideas", "proj"}) session->nodeCache[id] = abstractRecord(id, true);
    graph().addLayer(BASE);
    for (const char* id : {"a", "ideas", "proj"}) graph().link(ORIGIN, id, BASE);
    graph().link("a", "b", BASE);
    graph().addLayer("ideas");
    graph().link("i1", "i2", "ideas");
    graph().link("i1", "a", "ideas");
    graph().addLayer("proj");
    graph().link("p1", "p2", "proj");
    graph().link("p2", "i2", "proj");
  }

  Wumbix::Mpg& graph() { return session->connectome; }

  // Runs line as the REPL loop does.
  Outcome dispatch(const std::string& line) {
    // Commands read their words from the session's line stream, so the line is put there and
    // dispatched from that same stream; capture collects the code and the printed text.
    session->lineStream = std::stringstream(line);
    return capture([&] { return dispatchLine(session->lineStream); });
  }
};

class NavigationTest : public testing::Test {
 protected:
  // The command registry is global, so the guard keeps a second run of the suite from registering
  // each command twice. It holds only the navigation commands, whose words and aliases the rows
  // use.
  static void SetUpTestSuite() {
    if (!commandRegistry.empty()) return;
    commandRegistry.push_back(std::make_unique<In>());
    commandRegistry.push_back(std::make_unique<Collapse>());
    commandRegistry.push_back(std::make_unique<Expand>());
    commandRegistry.push_back(std::make_unique<Explore>());
    commandRegistry.push_back(std::make_unique<Grow>());
    commandRegistry.push_back(std::make_unique<Hide>());
    commandRegistry.push_back(std::make_unique<Minimize>());
    commandRegistry.push_back(std::make_unique<Out>());
    commandRegistry.push_back(std::make_unique<Shrink>());
    commandRegistry.push_back(std::make_unique<Subsplore>());
    commandRegistry.push_back(std::make_unique<RotateIndex>());
    commandRegistry.push_back(std::make_unique<Focus>());
    commandRegistry.push_back(std::make_unique<Path>());
  }
};

// Every doodle of the model except origin and the two layer doodles.
const Sorted WIDE_VIEW{"a", "b", "i1", "i2", "p1", "p2"};
const Sorted ALL_LAYERS{BASE, "ideas", "proj"};

// One line on the model: the state before it, what it returns and prints, the state after it.
struct Row {
  // Fields left out of a row keep these defaults, and the designated initializers in the rows must
  // name the fields in this order.
  const char* line;
  Sorted view = {"a"};
  Sorted selection = {};
  Sorted mask = {BASE};
  ResultCode code = OK;
  std::string out = "";
  Sorted viewAfter = {};
  Sorted maskAfter = {BASE};
  Sorted selectionAfter = {};
  bool redraw = true;
};

TEST_F(NavigationTest, LinesChangeViewMaskAndSelectionAsEachCommandSays) {
  // In "minimize ideas" only i1 leaves the wide view: a is still linked in base and i2 in proj,
  // while all of i1's links are in ideas. "- ideas proj" also drops i2, p1 and p2. "collapse
  // ideas" hides the same doodles, drops ideas from the mask and asks for no redraw.
  const Row rows[] = {
      {.line = "focus b nosuch", .viewAfter = {"b"}},
      {.line = "f nosuch", .selection = {"i1"}, .viewAfter = {"i1"}, .selectionAfter = {"i1"}},
      {.line = "focus nosuch", .view = {"a", "b"}, .viewAfter = {"a", "b"}},
      {.line = "explore a nosuch b",
       .viewAfter = {ORIGIN, "a", "b", "i1"},
       .maskAfter = {BASE, "ideas"}},
      {.line = "x nosuch", .selection = {"b"}, .viewAfter = {"a", "b"}, .selectionAfter = {"b"}},
      {.line = "xpl origin", .view = {}, .viewAfter = {ORIGIN}},
      {.line = "grow", .viewAfter = {ORIGIN, "a", "b"}},
      {.line = "g i1",
       .mask = {BASE, "ideas"},
       .viewAfter = {"a", "i1", "i2"},
       .maskAfter = {BASE, "ideas"}},
      {.line = "hide a b", .view = {"a", "b", "i1"}, .viewAfter = {"i1"}},
      {.line = "h", .view = {"a", "b"}, .selection = {"a"}, .viewAfter = {"b"}},
      {.line = "hide", .view = {"a", "b"}, .viewAfter = {"a", "b"}},
      {.line = "expand ideas b", .viewAfter = {"a", "i1", "i2"}, .maskAfter = {BASE, "ideas"}},
      {.line = "+ b", .viewAfter = {"a"}},
      {.line = "minimize ideas",
       .view = WIDE_VIEW,
       .mask = ALL_LAYERS,
       .viewAfter = {"a", "b", "i2", "p1", "p2"},
       .maskAfter = ALL_LAYERS},
      {.line = "- ideas proj",
       .view = WIDE_VIEW,
       .mask = ALL_LAYERS,
       .viewAfter = {"a", "b"},
       .maskAfter = ALL_LAYERS},
      {.line = "minimize b",
       .view = WIDE_VIEW,
       .mask = ALL_LAYERS,
       .viewAfter = WIDE_VIEW,
       .maskAfter = ALL_LAYERS},
      {.line = "collapse ideas",
       .view = WIDE_VIEW,
       .mask = ALL_LAYERS,
       .viewAfter = {"a", "b", "i2", "p1", "p2"},
       .maskAfter = {BASE, "proj"},
       .redraw = false},
      {.line = "out",
       .view = {"i1", "p1"},
       .mask = {"ideas", "proj"},
       .viewAfter = {"ideas", "proj"}},
      {.line = "escape", .view = {"lonely"}, .viewAfter = {}, .maskAfter = {}},
      {.line = "subsplore ideas", .viewAfter = {"a", "i1", "i2"}, .maskAfter = {BASE, "ideas"}},
      {.line = "sbs a b", .view = {}, .viewAfter = {"a", "b"}},
      {.line = "shrink anything",
       .code = NOT_IMPLEMENTED,
       .out = "shrink: Failed with error 8\nNot implemented.\n",
       .viewAfter = {"a"},
       .redraw = false},
      {.line = "shrink",
       .view = {},
       .code = FAILED,
       .out = "shrink: Argument parsing error 9\nTry 'help'.\nUnknown error.\n",
       .viewAfter = {},
       .redraw = false},
      {.line = "path a b",
       .out = "Pathfinding from a to b ...\rPath found from a to b.                     \r\n",
       .viewAfter = {"a"}},
      {.line = "path i1 i2",
       .mask = {BASE, "ideas"},
       .code = NO_PATH,
       .out = "Pathfinding from i1 to i2 ...\rpath: Failed with error 1\nUnknown error.\n",
       .viewAfter = {"a"},
       .maskAfter = {BASE, "ideas"},
       .redraw = false},
      {.line = "path a  b",
       .code = NO_PATH,
       .out = "Pathfinding from a to  ...\rpath: Failed with error 1\nUnknown error.\n",
       .viewAfter = {"a"},
       .redraw = false},
      {.line = "path nosuch nosuch",
       .out = "Pathfinding from nosuch to nosuch ...\rPath found from nosuch to nosuch."
              "                     \r\n",
       .viewAfter = {"a"}},
  };
  // Each row runs on a fresh model whose view, selection and mask are replaced by the row's, with
  // the redraw flag cleared.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    NavigationModel model;
    model.display->view.clear();
    for (const auto& id : row.view) model.display->view.add(id);
    model.session->selection = Ids(row.selection.begin(), row.selection.end());
    model.session->layerMask = Ids(row.mask.begin(), row.mask.end());
    model.display->redrawPending = false;
    // A dump of the graph compared after the line: no row may change a link.
    const std::string before = dump(model.graph());
    Outcome r = model.dispatch(row.line);
    EXPECT_EQ(r.code, row.code);
    EXPECT_EQ(r.out, row.out);
    // For "explore a nosuch b", the view becomes a and b with their neighbours in every layer,
    // origin through base and i1 through ideas, and ideas joins the mask; the unknown word is
    // skipped.
    EXPECT_EQ(sorted(model.display->view.shownSet()), row.viewAfter);
    // grow keeps to the mask: from a it adds origin and b through base but not i1. With ideas in
    // the mask, "g i1" adds i1's neighbours a and i2.
    EXPECT_EQ(sorted(model.session->layerMask), row.maskAfter);
    EXPECT_EQ(sorted(model.session->selection), row.selectionAfter);
    // Every successful row except collapse asks for a redraw, and no failing row does.
    EXPECT_EQ(model.display->redrawPending, row.redraw);
    EXPECT_EQ(dump(model.graph()), before);
  }
}

// The view becomes the members of both layers, a, i1 and i2 from ideas and p1 and p2 from proj,
// and the mask holds just the two, one of them current.
TEST_F(NavigationTest, InMakesTheTargetsTheMaskAndOneOfThemTheCurrentLayer) {
  NavigationModel model;
  Outcome r = model.dispatch("in proj ideas");
  ASSERT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(sorted(model.display->view.shownSet()), (Sorted{"a", "i1", "i2", "p1", "p2"}));
  EXPECT_EQ(sorted(model.session->layerMask), (Sorted{"ideas", "proj"}));
  EXPECT_TRUE(model.session->layerMask.count(model.session->currentLayer));
  EXPECT_TRUE(model.display->redrawPending);
}

// b bears no layer, so in gives it an empty one: the record is flagged, the mask is b alone, b is
// current and nothing is left in view.
TEST_F(NavigationTest, InToADoodleThatIsNoLayerMakesItAnEmptyLayer) {
  NavigationModel model;
  model.graph().addLayer(META);
  ASSERT_EQ(model.dispatch("into b").code, OK);
  EXPECT_TRUE(model.graph().hasLayer("b"));
  EXPECT_TRUE(model.session->nodeCache.at("b").layer);
  EXPECT_EQ(model.session->layerMask, Ids{"b"});
  EXPECT_EQ(model.session->currentLayer, "b");
  EXPECT_TRUE(model.display->view.shownSet().empty());
}

TEST_F(NavigationTest, InRefusesANameThatCanNotBeALayerAndChangesNothing) {
  NavigationModel model;
  model.session->nodeCache[".."] = abstractRecord("..");
  const std::string before = dump(model.graph());
  // cd reaches in as an alias; ".." cannot be a layer name, so the line fails with 7 before the
  // graph, the record, the mask, the current layer or the view changes.
  Outcome r = model.dispatch("cd ..");
  EXPECT_EQ(r.code, INVALID_ARGUMENT);
  EXPECT_EQ(r.out, "Invalid name: \"..\"\nin: Failed with error 7\nUnknown error.\n");
  EXPECT_EQ(dump(model.graph()), before);
  EXPECT_FALSE(model.session->nodeCache.at("..").layer);
  EXPECT_EQ(model.session->layerMask, Ids{BASE});
  EXPECT_EQ(model.session->currentLayer, BASE);
  EXPECT_TRUE(model.display->view.contains(ORIGIN));
}

TEST_F(NavigationTest, SetRotationFocusesADoodleInViewOnly) {
  NavigationModel model;
  model.display->view.addAll({"a", "b"});
  model.display->rotation.focus = "a";
  // b is in view, so it becomes the focus.
  ASSERT_EQ(model.dispatch("set-rotation b").code, OK);
  EXPECT_EQ(model.display->rotation.focus, "b");
  // i1 is not in view, so the line fails with 10 and the focus stays b.
  Outcome r = model.dispatch("r i1");
  EXPECT_EQ(r.code, NOTHING_DONE);
  EXPECT_EQ(r.out, "set-rotation: Failed with error 10\nUnknown error.\n");
  EXPECT_EQ(model.display->rotation.focus, "b");
  EXPECT_FALSE(model.display->redrawPending);
}

// The worked example's tree and footer: a above b, b and e linked to the focus c, d unreached and
// crossed by e's trunk, e selected; the mask and current layer are L, other layers hidden.
const std::string WORKED_TREE =
    cat({"   ", RESET, " ╶──", "●", " ", RESET, "a", "\n"}) +
    cat({RESET, " ", "╭", "──", "●", " ", RESET, "b", "\n"}) + cat({" ", "●", " ", "c", "\n"}) +
    cat({" │ ", RESET, "         ", GREY, "    ", "●", " ", RESET, "d", "\n"}) +
    cat({RESET, " ", "╰", "──", "●", " ", RESET, "e", " * ", "\n"}) +
    cat({GREY, "layermask: ", RESET, RESET, ">>", RESET, "[L]", RESET, "<< ", RESET, GREY, "...",
         RESET, "\n"});

// The tree layout's worked example, reached through the commands: entries a to e, focus c, links
// a-b, b-c, c-e in the one active layer L, d linked elsewhere only, e selected.
TEST_F(NavigationTest, CommandsReproduceTheWorkedTreeExample) {
  NavigationModel model;
  // a to e are file doodles here, and L is an abstract doodle bearing a layer.
  for (const char* id : {"a", "b", "c", "d", "e"}) model.session->nodeCache[id] = fileRecord(id);
  model.session->nodeCache["L"] = abstractRecord("L", true);
  model.graph().addLayer("L");
  model.graph().link("a", "b", "L");
  model.graph().link("b", "c", "L");
  model.graph().link("c", "e", "L");
  // d is linked in base only, so nothing inside L reaches it.
  model.graph().link(ORIGIN, "d", BASE);
  // in L makes L the mask and the current layer, focus puts a to e in view, and set-rotation makes
  // c the focus of the tree.
  for (const char* line : {"in L", "focus a b c d e", "set-rotation c"}) {
    SCOPED_TRACE(line);
    ASSERT_EQ(model.dispatch(line).code, OK);
  }
  model.session->selection = {"e"};
  // The selection is set directly, then a frame is rendered, starting with the tree's path in
  // grey.
  model.display->render(model.display->view, model.session);
  EXPECT_EQ(model.display->frame, GREY + model.dir.path().string() + "\n" + RESET + WORKED_TREE);
}

TEST(NavigationBinaryTest, CommandsReproduceTheWorkedTreeExample) {
  TempDir dir;
  for (const char* id : {"a", "b", "c", "d", "e"}) dir.write(id);
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  // The same steps given as lines to the binary; select e comes after the marker, so the frame it
  // draws is the one compared.
  RunResult r = runWumbix(dir.path(), {},
                          "new L\nin L\nlink a b\nlink b c\nlink c e\nfocus a b c d e\n"
                          "set-rotation c\n" +
                              MARKER + "select e\n" + QUIT_WITHOUT_SAVING);
  EXPECT_EQ(afterMarker(r.out),
            GREY + dir.path().string() + "\n" + RESET + WORKED_TREE + QUIT_QUESTION);
}

// End to end: the texts of each failure, in a fresh workspace whose view holds "origin" only.
TEST(NavigationBinaryTest, EveryFailureReportsItsCodeAndTextAndDrawsNothing) {
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  // Each line fails. "r origin " with its trailing blank fails like set-rotation with no word,
  // set-rotation base fails with 10 because base is not in view, x prints its hint first, and
  // shrink answers 8 with origin in view. No frame is drawn between them.
  const std::string lines =
      "path a\npath origin nosuch\nset-rotation\nr origin \nset-rotation nosuch\n"
      "set-rotation base\nin\ncd nosuch\nminimize nosuch\ncol\nexpand nosuch\nx\nshrink\n";
  RunResult r = runWumbix(dir.path(), {}, lines + QUIT_WITHOUT_SAVING);
  // Builds a parse-error text from the word, the code and the given reason.
  auto parseError = [](const char* word, int code, const char* text) {
    return std::string(word) + ": Argument parsing error " + std::to_string(code) +
           "\nTry 'help'.\n" + text;
  };
  const std::string unknown = "Unknown error.\n";
  const std::string notFound = "Doodle not found.\n";
  EXPECT_EQ(r.out, startup(dir) + parseError("path", 5, "Unknown error.\n") +
                       "Pathfinding from origin to nosuch ...\rpath: Failed with error 1\n" +
                       unknown + parseError("set-rotation", 5, "Unknown error.\n") +
                       parseError("set-rotation", 5, "Unknown error.\n") +
                       parseError("set-rotation", 2, "Doodle not found.\n") +
                       "set-rotation: Failed with error 10\n" + unknown +
                       parseError("in", 5, "Unknown error.\n") +
                       parseError("in", 2, "Doodle not found.\n") +
                       parseError("minimize", 2, "Doodle not found.\n") +
                       parseError("collapse", 2, "Doodle not found.\n") +
                       parseError("expand", 2, "Doodle not found.\n") +
                       "Specify doodles to explore or use a selection.\n" +
                       parseError("explore", 5, "Unknown error.\n") +
                       "shrink: Failed with error 8\n" + "Not implemented.\n" + QUIT_QUESTION);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// Inside a new, empty layer nothing is in view: the commands that need a doodle refuse.
TEST(NavigationBinaryTest, WithNothingInViewTheTargetReadersFail) {
  // In the empty layer, focus, grow and subsplore find no doodle and fail with 2, while shrink
  // fails with 9, as it does in process with an empty view.
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  RunResult r = runWumbix(
      dir.path(), {},
      "new plans\nin plans\n" + MARKER + "focus\ngrow\nsbs\nshrink\n" + QUIT_WITHOUT_SAVING);
  const std::string tail = "\nTry 'help'.\n";
  EXPECT_EQ(afterMarker(r.out),
            "focus: Argument parsing error 2" + tail + "Doodle not found.\n" +
                "grow: Argument parsing error 2" + tail + "Doodle not found.\n" +
                "subsplore: Argument parsing error 2" + tail + "Doodle not found.\n" +
                "shrink: Argument parsing error 9" + tail + "Unknown error.\n" + QUIT_QUESTION);
}

// "collapse" draws nothing: "draw" prints the frame from before it, and the next redraw shows the
// reduced view and the mask without the collapsed layer.
TEST(NavigationBinaryTest, DrawAfterCollapsePrintsTheFrameFromBeforeTheCollapse) {
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  RunResult r = runWumbix(dir.path(), {},
                          "new ideas\nin ideas\nnew p\nnew q\nlink p q\nexpand ideas\n" + MARKER +
                              "collapse ideas\ndraw\nhide\n" + QUIT_WITHOUT_SAVING);
  // expanded is the frame with p and q in ideas. It must end the output before the marker, and the
  // draw after collapse repeats it.
  const std::string header = GREY + dir.path().string() + "\n" + RESET;
  const std::string expanded = header + " ● [p]\n" + RESET + " ╰──● " + RESET + "[q]\n" + GREY +
                               "layermask: " + RESET + RESET + ">>" + RESET + "[ideas]" + RESET +
                               "<< " + RESET + GREY + "..." + RESET + "\n";
  // The collapse left the mask empty: this frame lists no layer, the next one "base".
  const std::string collapsed = header + GREY + "layermask: " + RESET + GREY + "..." + RESET + "\n";
  // Everything before the marker output, which ends with the frame that expand drew.
  const std::string out = r.out.substr(0, r.out.find(MARKER_OUT));
  ASSERT_GE(out.size(), expanded.size());
  EXPECT_EQ(out.substr(out.size() - expanded.size()), expanded);
  // collapse prints nothing, draw repeats the expanded frame, and the redraw after hide shows the
  // collapsed one.
  EXPECT_EQ(afterMarker(r.out), expanded + collapsed + QUIT_QUESTION);
}

// On a pipe "clear" writes nothing and asks for no redraw.
TEST(NavigationBinaryTest, ClearOnAPipeWritesNothing) {
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  // clc is another word for clear; neither writes anything before the quit question.
  RunResult r = runWumbix(dir.path(), {}, MARKER + "clear\nclc\n" + QUIT_WITHOUT_SAVING);
  EXPECT_EQ(afterMarker(r.out), QUIT_QUESTION);
}

// In a terminal "clear" empties the screen and draws nothing until a command asks for a redraw;
// "draw" then prints the last frame again without clearing, its "%" signs as they are.
TEST(NavigationBinaryTest, InATerminalClearEmptiesTheScreenAndDrawPrintsTheLastFrame) {
  // Runs only where a pseudo-terminal can be opened.
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  const std::string clearScreen = "\033c\033[H\033[2J\033[0m";
  // A file name holding printf conversions, which the frame must show unchanged.
  const std::string name = "100%s%n";
  TempDir dir;
  dir.write(name);
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  PtySession pty(dir.path());
  ASSERT_TRUE(pty.started());
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.output();
  const std::string header = GREY + dir.path().string() + "\r\n";
  pty.send("focus " + name + "\r");
  // focus asks for a redraw, so the screen is cleared and the frame is drawn with terminal line
  // ends.
  ASSERT_TRUE(pty.expect(clearScreen + header)) << pty.unmatched();
  ASSERT_TRUE(pty.expect(name)) << pty.unmatched();
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  // What the terminal shows from the last clearing on.
  auto sinceLastClear = [&] {
    const std::string& out = pty.output();
    return out.substr(out.rfind(clearScreen) + clearScreen.size());
  };

  pty.send("clear\r");
  // The echoed line comes first, then the clearing sequence.
  ASSERT_TRUE(pty.expect("clear\r\n" + clearScreen)) << pty.unmatched();
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  // Only the prompt, on a line the editor wipes first: no frame.
  EXPECT_EQ(sinceLastClear(), "\r\x1b[K" + PROMPT);

  pty.send("draw\r");
  ASSERT_TRUE(pty.expect(PROMPT)) << pty.unmatched();
  const std::string shown = sinceLastClear();
  // draw prints after the last clearing, so the header and the name are found with no clearing
  // before them.
  const std::size_t drawn = shown.find(header);
  ASSERT_NE(drawn, std::string::npos) << testing::PrintToString(shown);
  EXPECT_NE(shown.find(" " + name + "\r\n", drawn), std::string::npos)
      << testing::PrintToString(shown);

  // End of input raises the quit question, which is answered n.
  pty.send(CTRL_D);
  ASSERT_TRUE(pty.expect(QUIT_QUESTION)) << pty.unmatched();
  pty.send("n\n");
  EXPECT_EQ(pty.wait(), 0) << pty.output();
}

}  // namespace
