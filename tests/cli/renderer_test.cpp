/*
 * Checks how the REPL's display controller turns a session into one text frame: a grey header with
 * the tree's path, one row per entry in view, and a footer listing the masked layers. Scene sets
 * up an initialised working tree and wraps render. Each test changes the session, the view, the
 * focus or the colour flag, renders, and compares the frame byte for byte against strings built
 * from the glyph constants and the row helpers below. Many tests also check what a render repairs
 * along the way: pruned entries, a moved focus, a reset mask and current layer, and the layer
 * colours. Tests that take a Cache run twice, once with few records and once with many records
 * outside the view.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "cli/display_controller.h"
#include "cli/glyphs.h"
#include "tests/support/display_scene.h"
#include "tests/support/repl_transcript.h"

namespace {

using ::testing::AnyOf;
using ::testing::Eq;

// Used only by the "colour on" footer case, where "base" is the only layer and colour is switched
// on.
const std::string RED = "\x1b[38;2;255;0;0m";
// Every footer line starts with this label, even when no layer is listed after it.
const std::string MASK_LABEL = GREY + "layermask: " + RESET;
// Appended after the listed layers whenever the connectome holds a layer that the mask leaves out,
// as the footer cases show.
const std::string HIDDEN_LAYERS = GREY + "..." + RESET;

// The footer's entry for the current layer, drawn in colour or in the terminal's default.
std::string current(std::string_view name, std::string_view colour = "") {
  // With no colour, the colour slot is empty, so current("[base]") is RESET ">>" RESET "[base]"
  // RESET "<< " RESET. The trailing space separates this entry from the next one.
  return cat({RESET, ">>", RESET, colour, name, RESET, "<< ", RESET});
}
// A masked layer that is not the current one has no markers: only its grey name and a separating
// space.
std::string other(std::string_view name) { return cat({GREY, name, RESET, " "}); }

// Matches only frames rendered by Scene, whose root is "/my tree". The closing RESET sits after
// the newline, so it opens the next line.
const std::string HEADER = GREY + "/my tree\n" + RESET;

// How the node cache stands beside the view: a few records per entry in view, or also many records
// outside the view. The repair reads the records in two ways for these, and must draw the same.
enum class Cache { SMALL, CROWDED };
// Used only as a SCOPED_TRACE label, so a failure names the run it came from.
const char* nameOf(Cache cache) { return cache == Cache::SMALL ? "small cache" : "crowded cache"; }

// A row drawn with no connector to the focus: no trunk, nine spaces, then a grey stub and circle.
// A reset follows, so the name and the optional mark use the default colour. The caller passes the
// circle, because layers and doodles use different glyphs.
std::string unreached(std::string_view circle, std::string_view name, bool marked = false) {
  return cat({GLYPH_NO_TRUNK, "         ", GREY, GLYPH_NO_STUB, circle, " ", RESET, name,
              marked ? SELECTION_MARK : "", "\n"});
}

// The same row for a selected id with no record behind it: greyed, mark and all.
std::string unreachedGone(std::string_view name) {
  // Unlike unreached, the grey is not reset before the name: the gone circle, the name and the
  // mark all stay grey until the final RESET.
  return cat({GLYPH_NO_TRUNK, "         ", GREY, GLYPH_NO_STUB, GREY, GLYPH_CIRCLE_GONE, " ", name,
              SELECTION_MARK, RESET, "\n"});
}

// A working tree as initialisation leaves it: "origin", "base" and "meta" known, the layer "base"
// in the connectome; the view empty, colour off.
struct Scene : DisplayScene {
  // As the tests below show, a doodle made with one true is drawn in brackets, and one made with
  // two trues is drawn with the layer circle.
  Scene() : DisplayScene("/my tree") {
    doodle(ORIGIN, true);
    doodle(BASE, true, true);
    doodle(META, true, true);
    session->connectome.addLayer(BASE);
    // Construction puts origin in the view, so clearing here leaves it empty; each test then adds
    // what it needs with show.
    display.view.clear();
  }
  // Adds connectome layers only; the mask stays as it is, so these layers start outside it.
  void layers(std::initializer_list<std::string> names) {
    for (const auto& name : names) session->connectome.addLayer(name);
  }
  // Returns a reference to display.frame, which the next render overwrites; a caller that compares
  // two frames must copy the first, as one test does.
  const std::string& render() {
    display.render(display.view, session);
    return display.frame;
  }
  // Renders with the node cache standing beside the view as cache says.
  const std::string& renderWith(Cache cache) {
    // The 200 records are put in the node cache without being shown. For example, a view of three
    // entries allows at most twelve records for the small reading, and these push the count far
    // past that.
    if (cache == Cache::CROWDED) {
      for (int n = 0; n < 200; ++n) doodle("outside-" + std::to_string(n));
    }
    // The repair reads the whole node cache up to four records per entry in view.
    EXPECT_EQ(session->nodeCache.size() <= 4 * display.view.entries.size(), cache == Cache::SMALL)
        << session->nodeCache.size() << " records";
    // If the check above fails, the scene does not match the label, but the frame is still
    // rendered and compared.
    return render();
  }
  // Returns the frame's last line, which is the footer, including its newline.
  std::string footer() {
    const std::string& frame = render();
    // The frame ends in '\n', so searching from size()-2 skips that newline and finds the one
    // before the footer; +1 steps past it.
    auto start = frame.rfind('\n', frame.size() - 2) + 1;
    // Without a tree the header's closing reset opens the footer's line.
    if (start + RESET.size() == HEADER.size()) start = HEADER.size();
    return frame.substr(start);
  }
};

// Whatever the session held before, construction makes "base" the only masked and current layer
// and puts only origin in the view. The focus stays empty and the frame stays empty until the
// first render, with a redraw pending.
TEST(ReplDisplayControllerTest, ConstructionShowsOnlyOriginInTheBaseLayer) {
  auto session = std::make_shared<ReplSession>("/w");
  session->layerMask = {"x", "y"};
  session->currentLayer = "x";
  ReplDisplayController display(session);

  EXPECT_EQ(session->currentLayer, BASE);
  EXPECT_EQ(session->layerMask, std::unordered_set<std::string>{BASE});
  ASSERT_EQ(display.view.entries.size(), 1u);
  EXPECT_EQ(display.view.entries.count(ORIGIN), 1u);
  EXPECT_TRUE(display.view.showOrigin);
  EXPECT_FALSE(display.view.showBase || display.view.showMeta);
  EXPECT_EQ(display.rotation.focus, "");
  EXPECT_EQ(display.prompt, GREY + "<wumbix> " + RESET);
  EXPECT_TRUE(display.redrawPending && display.monochromeStyle && display.clearBeforeRedraw);
  EXPECT_FALSE(display.color);
  EXPECT_EQ(display.frame, "");
}

// The focus row comes first, with a single leading space. "notes.txt" hangs below it on a downward
// corner because the link in "base" runs from the focus to it. The selection adds the mark after
// its name.
TEST(RendererTest, FrameIsHeaderTreeAndFooter) {
  Scene scene;
  scene.show({"notes.txt", "idea"});
  scene.doodle("idea", true);
  // "base" is the only masked layer, so only a link in it connects the two rows.
  scene.session->connectome.link("idea", "notes.txt", BASE);
  scene.display.rotation.focus = "idea";
  scene.session->selection = {"notes.txt"};

  EXPECT_EQ(scene.render(),
            cat({HEADER, " ", GLYPH_CIRCLE, " [idea]\n", RESET, " ", GLYPH_CORNER_DOWN,
                 GLYPH_CONNECTOR, GLYPH_CIRCLE, " ", RESET, "notes.txt", SELECTION_MARK, "\n",
                 MASK_LABEL, current("[base]"), "\n"}));
}

// For a terminal, the header's path, every name in the tree and the footer's layers are drawn in
// visible form, in brackets as before; otherwise byte for byte.
TEST(RendererTest, VisibleControlsDrawEveryNameInItsVisibleForm) {
  // One run draws bytes as they are and the other draws their visible form; the strings hold the
  // expected drawn text.
  struct Case {
    bool visible;
    std::string root, file, idea, layer;  // as drawn
  };
  // These values feed every run, and they are also the expected output when visibleControls is
  // off. Each one carries bytes that the visible form rewrites.
  const Case asTheyAre{false, "/t\x1b]2;x\x07", "f\x1b[2J\\", "i\xc2\x9b", "l\x7f"};
  for (const Case& c :
       {asTheyAre, Case{true, "/t\\e]2;x\\x07", "f\\e[2J\\\\", "i\\xc2\\x9b", "l\\x7f"}}) {
    SCOPED_TRACE(c.visible ? "visible" : "as they are");
    // DisplayScene is used directly, because Scene's root is fixed and here the root path itself
    // carries control bytes.
    DisplayScene scene(asTheyAre.root);
    scene.display.view.clear();
    scene.display.visibleControls = c.visible;
    scene.show({asTheyAre.file});
    scene.doodle(asTheyAre.idea, true);
    scene.display.view.add(asTheyAre.idea);
    scene.doodle(asTheyAre.layer, true, true);
    scene.session->connectome.addLayer(BASE);
    scene.session->connectome.addLayer(asTheyAre.layer);
    // The link runs from the file to the focus, so the file is drawn above the focus on an upward
    // corner; a link from the focus, as in the test above, draws its row below.
    scene.session->connectome.link(asTheyAre.file, asTheyAre.idea, asTheyAre.layer);
    // "base" is left out of the mask, so the expected footer ends with the hint.
    scene.session->layerMask = {asTheyAre.layer};
    scene.session->currentLayer = asTheyAre.layer;
    scene.display.rotation.focus = asTheyAre.idea;
    scene.display.render(scene.display.view, scene.session);
    EXPECT_EQ(scene.display.frame, cat({GREY,
                                        c.root,
                                        "\n",
                                        RESET,
                                        RESET,
                                        " ",
                                        GLYPH_CORNER_UP,
                                        GLYPH_CONNECTOR,
                                        GLYPH_CIRCLE,
                                        " ",
                                        RESET,
                                        c.file,
                                        "\n",
                                        " ",
                                        GLYPH_CIRCLE,
                                        " [",
                                        c.idea,
                                        "]\n",
                                        MASK_LABEL,
                                        current("[" + c.layer + "]"),
                                        HIDDEN_LAYERS,
                                        "\n"}));
  }
}

// The buffer is empty after a render, and a second render gives the same frame, so nothing from
// the first carries over.
TEST(RendererTest, EachRenderStartsFromAnEmptyBuffer) {
  Scene scene;
  scene.show({"a"});
  const std::string first = scene.render();
  EXPECT_EQ(scene.display.renderBuffer, "");
  EXPECT_EQ(scene.render(), first);
}

// A focus that is not in the view moves to ORIGIN, even though origin itself is not in the view
// and is not drawn.
TEST(RendererTest, EmptyViewDrawsHeaderAndFooterAndFocusesOrigin) {
  Scene scene;
  scene.display.rotation.focus = "a";
  EXPECT_EQ(scene.render(), cat({HEADER, MASK_LABEL, current("[base]"), "\n"}));
  EXPECT_EQ(scene.display.rotation.focus, ORIGIN);
}

// "gone" is in the view, but its record is erased. The render drops it from the view and moves the
// focus to "a", which is then drawn as the focus row.
TEST(RendererTest, EntriesWithoutARecordArePrunedAndTheRestDrawnAsTheirRecordsSay) {
  for (const Cache cache : {Cache::SMALL, Cache::CROWDED}) {
    SCOPED_TRACE(nameOf(cache));
    Scene scene;
    scene.show({"a", "gone", "idea", "layer"});
    scene.doodle("idea", true);
    scene.doodle("layer", true, true);
    scene.session->nodeCache.erase("gone");
    scene.display.rotation.focus = "gone";
    EXPECT_EQ(scene.renderWith(cache),
              cat({HEADER, " ", GLYPH_CIRCLE, " a\n", unreached(GLYPH_CIRCLE, "[idea]"),
                   unreached(GLYPH_CIRCLE_LAYER, "[layer]"), MASK_LABEL, current("[base]"), "\n"}));
    EXPECT_EQ(scene.display.view.entries.count("gone"), 0u);
    EXPECT_EQ(scene.display.rotation.focus, "a");
  }
}

// Removing "s" from the view does not hide it: each selected id is drawn again with its mark. The
// selected "base" appears as a layer row, and showBase is set.
TEST(RendererTest, SelectionComesBackIntoView) {
  Scene scene;
  scene.show({"a", "s"});
  scene.session->selection = {"s", BASE};
  scene.display.view.removeAll({"s"});
  scene.display.rotation.focus = "a";
  const std::string unreached = cat({GLYPH_NO_TRUNK, "         ", GREY, GLYPH_NO_STUB});
  EXPECT_EQ(scene.render(), cat({HEADER,       " ",
                                 GLYPH_CIRCLE, " a\n",  //
                                 unreached,    GLYPH_CIRCLE_LAYER,
                                 " ",          RESET,
                                 "[base]",     SELECTION_MARK,
                                 "\n",  //
                                 unreached,    GLYPH_CIRCLE,
                                 " ",          RESET,
                                 "s",          SELECTION_MARK,
                                 "\n",  //
                                 MASK_LABEL,   current("[base]"),
                                 "\n"}));
  EXPECT_TRUE(scene.display.view.showBase);
}

// The selection comes into view after the repair: a selected doodle is drawn as its record says,
// and one without a record by its plain name behind a glyph of its own.
TEST(RendererTest, SelectedIdWithoutARecordIsDrawnAsGone) {
  // In the third case nothing is shown, so the bound is 4×0 = 0 and only the crowded reading can
  // apply.
  struct Case {
    Cache cache;
    std::vector<std::string> shown;  // all after "deleted", which is then the focus
  };
  for (const auto& [cache, shown] : std::vector<Case>{
           {Cache::SMALL, {"m", "n"}}, {Cache::CROWDED, {"m", "n"}}, {Cache::CROWDED, {}}}) {
    SCOPED_TRACE(cat({nameOf(cache), ", ", std::to_string(shown.size()), " shown"}));
    Scene scene;
    for (const auto& id : shown) scene.show({id});
    scene.doodle("idea", true);
    scene.session->selection = {"deleted", "idea"};
    // "deleted" is the focus here, so its row has only a leading space, with no trunk or stub. The
    // grey runs through its mark.
    std::string expected = cat({HEADER, " ", GREY, GLYPH_CIRCLE_GONE, " deleted", SELECTION_MARK,
                                RESET, "\n", unreached(GLYPH_CIRCLE, "[idea]", true)});
    for (const auto& id : shown) expected += unreached(GLYPH_CIRCLE, id);
    EXPECT_EQ(scene.renderWith(cache), cat({expected, MASK_LABEL, current("[base]"), "\n"}));
    // The focus lands on "deleted" in every case, even when "m" and "n" are in view.
    EXPECT_EQ(scene.display.rotation.focus, "deleted");
  }
}

// Glyph, name and mark of an id without a record are grey, whatever the colour flag, in the focus
// as in any other row; the glyph alone tells it where grey can't be seen.
TEST(RendererTest, IdWithoutARecordIsGreyWithOrWithoutColour) {
  struct Case {
    bool color;
    bool focus;
    std::string line;
  };
  const std::string gone = cat({GREY, GLYPH_CIRCLE_GONE, " gone", SELECTION_MARK, RESET, "\n"});
  const std::string prefix = cat({GLYPH_NO_TRUNK, "         ", GREY, GLYPH_NO_STUB});
  // These are all four combinations of the colour flag and focus. The focus row starts with a
  // single space, and any other row starts with the trunk-and-stub prefix.
  for (const auto& [color, focus, line] : std::vector<Case>{{false, true, " " + gone},
                                                            {true, true, " " + gone},
                                                            {false, false, prefix + gone},
                                                            {true, false, prefix + gone}}) {
    SCOPED_TRACE(cat({color ? "colour" : "no colour", focus ? ", focus" : ", not the focus"}));
    Scene scene;
    scene.show({"a"});
    scene.session->selection = {"gone"};
    scene.display.color = color;
    scene.display.rotation.focus = focus ? "gone" : "a";
    const std::string& frame = scene.render();
    // find is used rather than a comparison of the whole frame, so only this one row is checked.
    EXPECT_NE(frame.find(line), std::string::npos) << frame;
  }
}

// Two renders with the cache changed between them; the second frame must show the changed records.
TEST(RendererTest, EachRenderDrawsTheRecordsAsTheyAreThen) {
  for (const Cache cache : {Cache::SMALL, Cache::CROWDED}) {
    SCOPED_TRACE(nameOf(cache));
    Scene scene;
    scene.show({"a", "b", "c", "d"});
    scene.session->selection = {"s"};
    // The focus starts empty and goes to "a". "s" is selected but has no record yet, so it is
    // drawn as gone.
    EXPECT_EQ(scene.renderWith(cache),
              cat({HEADER, " ", GLYPH_CIRCLE, " a\n", unreached(GLYPH_CIRCLE, "b"),
                   unreached(GLYPH_CIRCLE, "c"), unreached(GLYPH_CIRCLE, "d"), unreachedGone("s"),
                   MASK_LABEL, current("[base]"), "\n"}));
    // Between the renders: a's record is deleted, b's replaced by a new one (a record kept from
    // the last frame would be the erased file doodle), c's changed in place, and s gains one.
    scene.session->nodeCache.erase("a");
    scene.session->nodeCache.erase("b");
    scene.doodle("b", true, true);
    // at throws if "c" has no record. "c" was shown, so the record exists, and setting abstract
    // makes it draw as "[c]".
    scene.session->nodeCache.at("c").abstract = true;
    scene.doodle("s", true);
    // With "a" pruned, the focus moves to "b", now a layer row. "s" has a record now, so it is
    // drawn bracketed with its mark.
    EXPECT_EQ(scene.renderWith(cache),
              cat({HEADER, " ", GLYPH_CIRCLE_LAYER, " [b]\n", unreached(GLYPH_CIRCLE, "[c]"),
                   unreached(GLYPH_CIRCLE, "d"), unreached(GLYPH_CIRCLE, "[s]", true), MASK_LABEL,
                   current("[base]"), "\n"}));
    EXPECT_EQ(scene.display.view.entries.count("a"), 0u);
  }
}

// mask and currentLayer are set before the render. footer is the text expected after MASK_LABEL,
// and maskAfter and currentAfter are what the render's repair leaves.
struct FooterCase {
  const char* name;
  std::unordered_set<std::string> mask;
  std::string currentLayer;
  std::vector<std::string> extraLayers;  // besides "base"
  bool color;
  std::string footer;
  std::unordered_set<std::string> maskAfter;
  std::string currentAfter;
};

TEST(RendererTest, FooterListsTheMaskAndRepairsIt) {
  // The footer draws the mask as it stood, but the session is repaired after it. An empty mask is
  // refilled with "base". A current layer outside the mask goes back to "base". A mask name the
  // connectome lacks is dropped. A layer with no record is drawn by its plain name, without
  // brackets.
  const std::vector<FooterCase> cases = {
      {"the current layer alone", {BASE}, BASE, {}, false, current("[base]"), {BASE}, BASE},
      {"colour on", {BASE}, BASE, {}, true, current("[base]", RED), {BASE}, BASE},
      {"layers outside the mask",
       {BASE},
       BASE,
       {"L", "M"},
       false,
       current("[base]") + HIDDEN_LAYERS,
       {BASE},
       BASE},
      {"an empty mask lists nothing now", {}, "L", {"L"}, false, HIDDEN_LAYERS, {BASE}, BASE},
      {"a current layer outside the mask",
       {BASE},
       "L",
       {"L"},
       false,
       current("[base]") + HIDDEN_LAYERS,
       {BASE},
       BASE},
      {"a dissolved layer leaves the mask",
       {BASE, "gone"},
       "gone",
       {},
       false,
       current("[base]"),
       {BASE},
       BASE},
      {"a layer without a record by its plain name",
       {"L"},
       "L",
       {"L"},
       false,
       current("L") + HIDDEN_LAYERS,
       {"L"},
       "L"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    for (const auto& layer : c.extraLayers) scene.session->connectome.addLayer(layer);
    scene.session->layerMask = c.mask;
    scene.session->currentLayer = c.currentLayer;
    scene.display.color = c.color;
    // footer() renders again for each case, so the mask and current layer are read after the
    // render that repaired them.
    EXPECT_EQ(scene.footer(), MASK_LABEL + c.footer + "\n");
    EXPECT_EQ(scene.session->layerMask, c.maskAfter);
    EXPECT_EQ(scene.session->currentLayer, c.currentAfter);
  }
}

// The first frame draws the emptied mask as a bare label. That render refills the mask, so the
// second frame lists "base".
TEST(RendererTest, EmptiedMaskShowsBaseFromTheNextFrame) {
  Scene scene;
  scene.session->layerMask.clear();
  EXPECT_EQ(scene.footer(), MASK_LABEL + "\n");
  EXPECT_EQ(scene.footer(), MASK_LABEL + current("[base]") + "\n");
}

// The mask may hold a "base" the connectome lacks; a layer outside the mask is still hinted at.
TEST(RendererTest, HiddenLayersAreHintedEvenWhenTheMaskHoldsAMissingBase) {
  // "base" is not in the connectome, so after the refill nothing is listed. "L" is still outside
  // the mask, so the hint is drawn.
  Scene scene;
  scene.session->connectome.removeLayer(BASE);
  scene.session->connectome.addLayer("L");
  scene.session->layerMask.clear();
  EXPECT_EQ(scene.footer(), MASK_LABEL + HIDDEN_LAYERS + "\n");
  EXPECT_EQ(scene.session->layerMask, std::unordered_set<std::string>{BASE});
}

// The mask is an unordered_set, so either order of the two entries is accepted. Only "L" carries
// the current markers.
TEST(RendererTest, FooterMarksOnlyTheCurrentOfSeveralLayers) {
  Scene scene;
  scene.layers({"L"});
  scene.session->layerMask = {BASE, "L"};
  scene.session->currentLayer = "L";
  EXPECT_THAT(scene.footer(), AnyOf(Eq(MASK_LABEL + other("[base]") + current("L") + "\n"),
                                    Eq(MASK_LABEL + current("L") + other("[base]") + "\n")));
}

// Each inner list is the set of colours expected for that many layers.
TEST(RendererTest, LayerColoursFollowTheHueWheel) {
  using Rgb = std::vector<int>;
  const std::vector<std::vector<Rgb>> wheels = {
      {{255, 0, 0}},
      {{255, 0, 0}, {0, 255, 0}},
      {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
      {{255, 0, 0}, {0, 255, 0}, {191, 64, 0}, {0, 127, 128}},
  };
  for (const auto& wheel : wheels) {
    SCOPED_TRACE(wheel.size());
    Scene scene;
    scene.session->layerMask.clear();
    for (std::size_t k = 0; k < wheel.size(); ++k) {
      // Names are "base", then "L1", "L2" and so on, each added to both the connectome and the
      // mask.
      const std::string name = k == 0 ? BASE : "L" + std::to_string(k);
      scene.session->connectome.addLayer(name);
      scene.session->layerMask.insert(name);
    }
    scene.display.color = true;
    scene.render();
    std::vector<Rgb> got;
    // The mask is read in its own iteration order, so the test requires the k-th layer visited to
    // get the k-th colour, whatever its name.
    for (const auto& layer : scene.session->layerMask) {
      // at throws if a masked layer was given no colour.
      const auto& colour = scene.display.view.layerColors.at(layer);
      got.push_back({colour.red, colour.green, colour.blue});
    }
    EXPECT_EQ(got, wheel);

    scene.display.color = false;
    scene.render();
    // With colour off, every layer's colour is COLOR_GREY. The map size still equals the layer
    // count, so the colours are replaced and do not pile up.
    for (const auto& [layer, colour] : scene.display.view.layerColors) {
      EXPECT_EQ(colour, COLOR_GREY) << layer;
    }
    EXPECT_EQ(scene.display.view.layerColors.size(), wheel.size());
  }
}

}  // namespace
