// "layer" and its sub-commands: lines run in-process on a small model, and end to end.
#include "cli/commands/layer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/commands/registry.h"
#include "tests/support/binary_runner.h"
#include "tests/support/command_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Ids = std::unordered_set<std::string>;

// The layers "base", "ideas" (a–b) and "my layer" (empty); "a" and "b" are doodles that bear no
// layer. The display's constructor leaves the mask {"base"}, the current layer "base" and
// "origin" in view.
struct LayerModel : CommandRunner {
  // Records are put in the cache before the graph is built, and the redraw flag is cleared last,
  // so each test sees only the redraw that its own line asks for.
  LayerModel() {
    session->nodeCache = initialCache();
    for (const char* id : {"ideas", "my layer"}) {
      session->nodeCache[id] = abstractRecord(id, true);
    }
    graph().addLayer(BASE);
    graph().addLayer("ideas");
    for (const char* id : {"a", "b"}) {
      session->nodeCache[id] = abstractRecord(id);
      graph().link(ORIGIN, id, BASE);
    }
    graph().link("a", "b", "ideas");
    graph().addLayer("my layer");
    display->redrawPending = false;
  }

  // Shorthand for the session's connectome, which the tests both build and inspect.
  Wumbix::Mpg& graph() { return session->connectome; }

  Layer layer;  // the command under test
};

class LayerTest : public testing::Test {
 protected:
  // The sub-command list is shared by the whole process, so the guard keeps a second run of the
  // suite from registering each sub-command twice.
  static void SetUpTestSuite() {
    if (!layerSubcommands.empty()) return;
    layerSubcommands.push_back(std::make_unique<LayerAll>());
    layerSubcommands.push_back(std::make_unique<LayerAuto>());
    layerSubcommands.push_back(std::make_unique<LayerCurrent>());
    layerSubcommands.push_back(std::make_unique<LayerDissolve>());
    layerSubcommands.push_back(std::make_unique<LayerFull>());
    layerSubcommands.push_back(std::make_unique<LayerHide>());
    layerSubcommands.push_back(std::make_unique<LayerSet>());
  }
};

// Builds the text a refused sub-command prints: the parse error under the sub-command's word, a
// reason chosen by the code (8 gives "Not implemented.", any other code "Unknown error."), then
// the failure under the word layer. For example, refusedBy("current", 9) gives "current: Argument
// parsing error 9\nTry 'help'.\nUnknown error.\nlayer: Failed with error 9\n".
std::string refusedBy(const std::string& word, int code) {
  return word + ": Argument parsing error " + std::to_string(code) + "\nTry 'help'.\n" +
         (code == 8 ? "Not implemented.\n" : "Unknown error.\n") + "layer: Failed with error " +
         std::to_string(code) + "\n";
}

TEST_F(LayerTest, LinesSetTheMaskAndTheCurrentLayer) {
  // Every layer of the model, which is the mask that "all" sets.
  const Ids all = {BASE, "ideas", "my layer"};
  struct Case {
    std::string line;
    Ids mask;                       // before the line
    std::string current;            // before the line
    std::vector<std::string> view;  // replaces the view when not {"origin"}
    ResultCode code;
    std::string out;
    Ids maskAfter;
    std::string currentAfter;
  };
  // Rows read as toggles: in "s base" the word s turns on and base turns off, so the mask ends as
  // {"s"} with s current. "full" sets the mask from the view: with "a" in view it becomes base and
  // ideas, the two layers holding a's links, and with nothing in view it becomes empty.
  const std::vector<Case> cases = {
      {"", {BASE}, BASE, {ORIGIN}, OK, "", {BASE}, BASE},
      {"base", {BASE}, BASE, {ORIGIN}, OK, "", {}, ""},
      {"ideas nosuch", {BASE}, BASE, {ORIGIN}, OK, "", {BASE, "ideas"}, "ideas"},
      {"a", {BASE}, BASE, {ORIGIN}, OK, "", {BASE, "a"}, "a"},
      {"fresh", {BASE}, BASE, {ORIGIN}, OK, "", {BASE, "fresh"}, "fresh"},
      // "s" is no sub-command's word, so it starts a toggle.
      {"s base", {BASE}, BASE, {ORIGIN}, OK, "", {"s"}, "s"},
      {"set", {BASE}, "ideas", {ORIGIN}, OK, "", {"ideas"}, "ideas"},
      {"set", {BASE}, "a", {ORIGIN}, OK, "", {}, "a"},
      {"set ideas nosuch", {BASE}, BASE, {ORIGIN}, OK, "", {"ideas"}, BASE},
      {"all", {BASE}, BASE, {ORIGIN}, OK, "", all, BASE},
      {"all ideas", {BASE}, BASE, {ORIGIN}, OK, "", {BASE, "my layer"}, ""},
      {"all hide base", {BASE}, BASE, {ORIGIN}, NOT_IMPLEMENTED, refusedBy("hide", 8), all, BASE},
      {"auto", {BASE}, BASE, {ORIGIN}, NOT_IMPLEMENTED, refusedBy("auto", 8), {BASE}, BASE},
      {"dissolve ideas",
       {BASE},
       BASE,
       {ORIGIN},
       NOT_IMPLEMENTED,
       refusedBy("dissolve", 8),
       {BASE},
       BASE},
      {"current my layer", {BASE}, BASE, {ORIGIN}, OK, "", {BASE}, "my layer"},
      {"current ideas", {BASE}, BASE, {ORIGIN}, OK, "", {BASE}, "ideas"},
      // Right after a line that named a layer: the name is read anew.
      {"current", {BASE}, BASE, {ORIGIN}, FAILED, refusedBy("current", 9), {BASE}, BASE},
      // The second blank belongs to the name.
      {"current  ideas", {BASE}, BASE, {ORIGIN}, FAILED, refusedBy("current", 9), {BASE}, BASE},
      {"full", {BASE}, BASE, {}, OK, "", {}, BASE},
      {"full", {BASE}, BASE, {"a"}, OK, "", {BASE, "ideas"}, BASE},
      {"full hide",
       {BASE, "ideas"},
       "ideas",
       {ORIGIN},
       NOT_IMPLEMENTED,
       refusedBy("hide", 8),
       {BASE},
       "ideas"},
      {"../node-cache",
       {BASE},
       BASE,
       {ORIGIN},
       INVALID_ARGUMENT,
       "Invalid name: \"../node-cache\"\nlayer: Failed with error 7\n",
       {BASE},
       BASE},
      // A refused name toggles nothing, not even the valid names beside it.
      {"a/b base",
       {BASE},
       BASE,
       {ORIGIN},
       INVALID_ARGUMENT,
       "Invalid name: \"a/b\"\nlayer: Failed with error 7\n",
       {BASE},
       BASE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("layer " + c.line);
    // Each row starts from a fresh model, so no row sees another row's toggles.
    LayerModel model;
    model.session->layerMask = c.mask;
    model.session->currentLayer = c.current;
    if (c.view != std::vector<std::string>{ORIGIN}) {
      model.display->view.clear();
      for (const auto& id : c.view) model.display->view.add(id);
    }
    Outcome r = model.run(model.layer, c.line);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(model.session->layerMask, c.maskAfter);
    EXPECT_EQ(model.session->currentLayer, c.currentAfter);
    // The model cleared the flag, so it must be set exactly when the line succeeds.
    EXPECT_EQ(model.display->redrawPending, c.code == OK);
    // No record id may hold a slash: a refused name such as "a/b" must leave no record behind.
    for (const auto& [id, record] : model.session->nodeCache) {
      EXPECT_EQ(id.find('/'), std::string::npos) << id;
    }
  }
}

// Turning on "a", a doodle without a layer, makes it a layer and flags its record. An unknown name
// such as "fresh" gets a new abstract record at its place in the state directory, and its layer
// starts with no doodles.
TEST_F(LayerTest, ToggledOnNamesBecomeLayers) {
  LayerModel model;
  ASSERT_EQ(model.run(model.layer, "a").code, OK);
  EXPECT_TRUE(model.graph().hasLayer("a"));
  EXPECT_TRUE(model.session->nodeCache.at("a").layer);

  ASSERT_EQ(model.run(model.layer, "fresh").code, OK);
  const DoodleRecord& fresh = model.session->nodeCache.at("fresh");
  EXPECT_TRUE(fresh.abstract);
  EXPECT_TRUE(fresh.layer);
  EXPECT_EQ(fresh.path, STATE_DIR / "fresh");
  EXPECT_TRUE(model.graph().layerDoodles("fresh").empty());
}

// The refused "hide" must leave nothing behind that makes the next line fail: an empty line still
// returns OK, prints nothing and asks for a redraw.
TEST_F(LayerTest, ALineWithoutWordsSucceedsAfterAFailedOne) {
  LayerModel model;
  ASSERT_EQ(model.run(model.layer, "hide").code, NOT_IMPLEMENTED);
  Outcome r = model.run(model.layer, "");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(model.display->redrawPending);
}

TEST_F(LayerTest, WordsComeFromTheLineStreamNotTheStreamHandedToRun) {
  // So the start-up line "layer base", run on a stream of its own, toggles nothing.
  LayerModel model;
  // An empty line stream gives run no words, whatever the stream it is handed holds.
  model.session->lineStream = std::stringstream();
  std::stringstream startup("base");
  ASSERT_EQ(model.layer.run(startup), OK);
  EXPECT_EQ(model.session->layerMask, Ids{BASE});
  EXPECT_EQ(model.session->currentLayer, BASE);
  // The empty toggle still asks for a redraw, since the constructor cleared the flag.
  EXPECT_TRUE(model.display->redrawPending);
}

// End to end on the built binary.
TEST(LayerBinaryTest, ALinkMadeInANewLayerIsSavedInThatLayer) {
  TempDir dir;
  dir.write("notes.txt", "n");
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  // The layer line makes ideas current, so the link that follows is put into that layer before
  // save writes it.
  RunResult first =
      runWumbix(dir.path(), {}, "layer ideas\nnew plan\nlink plan notes.txt\nsave\nq\nn\n");
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.err, "");
  // The link is stored once for each direction, as one line each.
  const std::multiset<std::string> linked = {"notes.txt,plan", "plan,notes.txt"};
  EXPECT_EQ(linesOf(dir.read(".wumbix/connectome/ideas")), linked);
  EXPECT_EQ(dir.read(".wumbix/connectome/base").find("plan,notes.txt"), std::string::npos);

  // Loaded again and saved again, the layer still holds the link.
  RunResult second = runWumbix(dir.path(), {}, "q\n\n");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.err, "");
  EXPECT_EQ(linesOf(dir.read(".wumbix/connectome/ideas")), linked);
}

// Each alias line ends in a refused sub-command. The failure is reported under the sub-command's
// word and then under layer, never under the alias, and nothing reaches stderr.
TEST(LayerBinaryTest, AliasesReportFailuresUnderTheWordLayer) {
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  RunResult r = runWumbix(dir.path(), {},
                          MARKER +
                              "l current\nlayers auto\nmask dissolve\nlayermask hide x\n"
                              "lmask current nosuch\nq\nn\n");
  // Only the output after the marker is compared, which leaves out what the start-up prints.
  EXPECT_EQ(afterMarker(r.out), refusedBy("current", 9) + refusedBy("auto", 8) +
                                    refusedBy("dissolve", 8) + refusedBy("hide", 8) +
                                    refusedBy("current", 9) + QUIT_QUESTION);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
