// "select" and its sub-commands: lines run in-process on a small model, and end to end.
#include "cli/commands/selection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/commands/registry.h"
#include "cli/glyphs.h"
#include "tests/support/binary_runner.h"
#include "tests/support/command_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace {

using Ids = std::unordered_set<std::string>;

// "base" links origin-x, origin-y, x-z and g-y; "ideas" links x-w. The doodles "a", "c" and "g"
// share their ids with sub-command words. In view: origin, x and y; the mask is {"base"}.
struct SelectModel : CommandRunner {
  SelectModel() {
    session->nodeCache = initialCache();
    for (const char* id : {"x", "y", "z", "w", "a", "c", "g"}) {
      session->nodeCache[id] = abstractRecord(id);
    }
    session->nodeCache["ideas"] = abstractRecord("ideas", true);
    Wumbix::Mpg& graph = session->connectome;
    graph = graphWith({BASE, "ideas"});
    graph.link(ORIGIN, "x", BASE);
    graph.link(ORIGIN, "y", BASE);
    graph.link("x", "z", BASE);
    graph.link("g", "y", BASE);
    graph.link("x", "w", "ideas");
    display->view.addAll({"x", "y"});
    display->redrawPending = false;
  }

  Select select;  // the command under test
};

class SelectTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!selectSubcommands.empty()) return;
    selectSubcommands.push_back(std::make_unique<SelectAll>());
    selectSubcommands.push_back(std::make_unique<SelectAuto>());
    selectSubcommands.push_back(std::make_unique<SelectClear>());
    selectSubcommands.push_back(std::make_unique<SelectGrow>());
    selectSubcommands.push_back(std::make_unique<SelectLayer>());
    selectSubcommands.push_back(std::make_unique<SelectInvert>());
  }
};

const std::string NOT_FOUND = "select: Failed with error 2\nDoodle not found.\n";
const std::string AUTO_REFUSED =
    "auto: Argument parsing error 8\nTry 'help'.\nNot implemented.\n"
    "select: Failed with error 8\nNot implemented.\n";

std::string layerRefused(int code) {
  return "layer: Argument parsing error " + std::to_string(code) +
         "\nTry 'help'.\nselect: Failed with error " + std::to_string(code) + "\nUnknown error.\n";
}

TEST_F(SelectTest, LinesChangeTheSelection) {
  struct Case {
    std::string line;  // after the word "select"
    Ids before;
    ResultCode code;
    std::string out;
    Ids after;
  };
  const Ids shown = {ORIGIN, "x", "y"};
  const std::vector<Case> cases = {
      {"", {"x"}, OK, "", {"x"}},
      {"x y", {}, OK, "", {"x", "y"}},
      {"x y", {"x", "y"}, OK, "", {}},
      {"x x", {}, OK, "", {}},
      // Unknown words are skipped; only the last word decides the result.
      {"nosuch x", {}, OK, "", {"x"}},
      {"x nosuch", {}, DOODLE_NOT_FOUND, NOT_FOUND, {"x"}},
      {"x nosuch y", {}, OK, "", {"x", "y"}},
      // Two blanks make an empty word, which is no id; a single blank at the end makes none.
      {" x", {}, OK, "", {"x"}},
      {"x  ", {}, DOODLE_NOT_FOUND, NOT_FOUND, {"x"}},
      {"x ", {}, OK, "", {"x"}},
      {"nosuch clear", {"x"}, OK, "", {}},
      {"clear x", {"y"}, OK, "", {"x"}},
      // Sub-command words are never taken as ids, though doodles bear them.
      {"c", {"x"}, OK, "", {}},
      {"a", {"w"}, OK, "", shown},
      {"all", {"w"}, OK, "", shown},
      {"x", {"w"}, OK, "", {"x", "w"}},
      {"all i", {"w"}, OK, "", {}},
      {"invert", {"x", "w"}, OK, "", {ORIGIN, "y"}},
      {"grow", {}, OK, "", {}},
      {"g", {"x"}, OK, "", {"x", ORIGIN}},
      // w lies outside the view and has no neighbour in "base": it drops out.
      {"grow", {"w", "y"}, OK, "", {"y", ORIGIN}},
      {"layer base x", {"w"}, OK, "", {"w", ORIGIN, "y", "z", "g"}},
      {"l ideas", {}, OK, "", {"x", "w"}},
      {"layers ideas layer base", {}, OK, "", {"x", "y", "z", "w", "g", ORIGIN}},
      {"layer", {"x"}, MISSING_ARGUMENT, layerRefused(5), {"x"}},
      {"layer nosuch x", {}, BAD_LAYER, layerRefused(3), {}},
      {"x layer ", {}, MISSING_ARGUMENT, layerRefused(5), {"x"}},
      {"layer  x", {}, BAD_LAYER, layerRefused(3), {}},
      {"auto", {"x"}, NOT_IMPLEMENTED, AUTO_REFUSED, {"x"}},
      {"y auto x", {}, NOT_IMPLEMENTED, AUTO_REFUSED, {"y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("select " + c.line);
    SelectModel model;
    model.session->selection = c.before;
    Outcome r = model.run(model.select, c.line);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(model.session->selection, c.after);
    EXPECT_EQ(model.display->redrawPending, c.code == OK);
  }
}

TEST_F(SelectTest, SubcommandsSeeTheViewAsItIsWhenTheyRun) {
  struct Case {
    Ids view;  // replaces the view
    std::string line;
    Ids before;
    Ids after;
  };
  const std::vector<Case> cases = {
      {{}, "invert", {"x"}, {}},
      {{}, "all", {"x"}, {}},
      {{BASE, META}, "all", {}, {BASE, META}},
      // Grown into doodles that are not in view, which are dropped again.
      {{}, "grow", {"x"}, {}},
      {{"z"}, "grow", {"x"}, {"z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("select " + c.line);
    SelectModel model;
    model.display->view.clear();
    model.display->view.addAll(c.view);
    model.session->selection = c.before;
    EXPECT_EQ(model.run(model.select, c.line).code, OK);
    EXPECT_EQ(model.session->selection, c.after);
  }
}

TEST_F(SelectTest, GrowFollowsEveryActiveLayer) {
  SelectModel model;
  model.session->layerMask = {BASE, "ideas"};
  model.display->view.addAll({"z", "w"});
  model.session->selection = {"x"};
  ASSERT_EQ(model.run(model.select, "grow").code, OK);
  EXPECT_EQ(model.session->selection, (Ids{"x", ORIGIN, "z", "w"}));

  model.session->layerMask.clear();
  model.session->selection = {"x"};
  ASSERT_EQ(model.run(model.select, "grow").code, OK);
  EXPECT_EQ(model.session->selection, Ids{"x"});
}

// End to end on the built binary: a workspace of a.txt, b.txt and c.txt, all under "origin".
class SelectBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"a.txt", "b.txt", "c.txt"}) dir.write(file, "x");
    ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  }

  // What the lines after the marker print, up to the quit question.
  std::string run(const std::string& lines) {
    RunResult r = runWumbix(dir.path(), {}, MARKER + lines + QUIT_WITHOUT_SAVING);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    return afterMarker(r.out);
  }

  // A frame with the focus "origin" at the bottom and the given rows above it, each a doodle
  // linked to "origin" in "base".
  std::string frame(const std::vector<std::string>& rows, bool originSelected = false) {
    std::string text = GREY + dir.path().string() + "\n" + RESET;
    for (const auto& row : rows) text += row;
    text += cat({" ", GLYPH_CIRCLE, " [origin]", originSelected ? SELECTION_MARK : "", "\n"});
    return text + GREY + "layermask: " + RESET + RESET + ">>" + RESET + "[base]" + RESET + "<< " +
           RESET + "\n";
  }
  static std::string row(const std::string& name, bool selected) {
    const bool layer = name == "[base]" || name == "[meta]";
    return cat({RESET, " ", GLYPH_CORNER_UP, GLYPH_CONNECTOR,
                layer ? GLYPH_CIRCLE_LAYER : GLYPH_CIRCLE, " ", RESET, name,
                selected ? SELECTION_MARK : "", "\n"});
  }

  TempDir dir;
};

TEST_F(SelectBinaryTest, TogglingTwiceDeselectsAndTheFramesShowIt) {
  EXPECT_EQ(run("select a.txt b.txt\ns a.txt b.txt\n"),
            frame({row("a.txt", true), row("b.txt", true)}) +
                frame({row("a.txt", false), row("b.txt", false)}) + QUIT_QUESTION);
}

TEST_F(SelectBinaryTest, EachLineShowsItsSelectionOrItsFailure) {
  struct Case {
    std::string lines;
    std::string out;  // up to the quit question
  };
  // A failed line draws nothing, so a bare "select" after it shows what it left selected.
  const std::vector<Case> cases = {
      {"select nosuch a.txt\n", frame({row("a.txt", true)})},
      {"select a.txt nosuch\nselect\n", NOT_FOUND + frame({row("a.txt", true)})},
      {"selection clear a.txt\n", frame({row("a.txt", true)})},
      {"select all i\n", frame({})},
      {"select auto a.txt\nselect\n", AUTO_REFUSED + frame({})},
      {"select layer\n", layerRefused(5)},
      {"select layer nosuch a.txt\nselect\n", layerRefused(3) + frame({})},
      // Every member of "base" but a.txt, which the toggle took out again.
      {"select layer base a.txt\n",
       frame({row("b.txt", true), row("[base]", true), row("c.txt", true), row("[meta]", true)},
             true)},
      // a.txt is not in view when the grow runs: it drops out, and "origin" grew in.
      {"select a.txt grow\n", frame({}, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    EXPECT_EQ(run(c.lines), c.out + QUIT_QUESTION);
  }
}

}  // namespace
