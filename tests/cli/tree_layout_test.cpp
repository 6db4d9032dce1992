/*
 * Renders small doodle graphs through the display controller and checks the tree it draws around
 * the focus byte for byte, along with the layout fields each entry keeps afterwards. Scene wraps a
 * DisplayScene with an empty view and lets a test add entries, links and the layer mask; tree()
 * renders and cuts the frame down to its rows. Expected rows are built from the same glyph
 * constants through line, focusLine and the Stroke helpers. Table-driven cases in drawCases and
 * linkScenes each run on a fresh scene; the link scenes are laid out twice, once with few layer
 * members and once with crowded layers, and must match both ways.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/display_controller.h"
#include "cli/glyphs.h"
#include "tests/support/display_scene.h"
#include "tests/support/repl_transcript.h"

namespace {

// Streams a colour into a string to get the escape bytes it writes, so colour-on expectations can
// match whatever colour the render gave each layer.
std::string escape(const Color::ForegroundColor& color) {
  std::ostringstream out;
  out << color;
  return out.str();
}

// A session and its display with an empty view, colour off and monochrome style on.
struct Scene : DisplayScene {
  // Clearing the view leaves only what each test shows, so rows and layout come from that test
  // alone.
  Scene() : DisplayScene("/tree") { display.view.clear(); }

  // Adds the layer first so that a link in a layer outside the mask still has a layer to sit in;
  // such links must reach nothing.
  void link(const std::string& a, const std::string& b, const std::string& layer) {
    session->connectome.addLayer(layer);
    session->connectome.link(a, b, layer);
  }
  // Replaces the mask rather than adding to it, and creates every masked layer in the connectome
  // even if nothing is linked in it.
  void mask(std::initializer_list<std::string> layers, const std::string& current) {
    session->layerMask.clear();
    for (const auto& layer : layers) {
      session->connectome.addLayer(layer);
      session->layerMask.insert(layer);
    }
    session->currentLayer = current;
  }
  // Uses at(), so asking for an id the view does not hold throws and fails the test instead of
  // adding an empty entry.
  const ViewEntry& entry(const std::string& id) { return display.view.entries.at(id); }

  // The frame without its header (whose reset opens the second line) and its footer line.
  std::string tree() {
    // Renders into display.frame; the entries' layout fields are filled in by this same call,
    // which is why tests read them only after tree().
    display.render(display.view, session);
    const std::string& frame = display.frame;
    const std::string header = GREY + "/tree\n" + RESET;
    // A frame without the expected header is returned whole behind a marker, so the failed
    // comparison prints it.
    if (!frame.starts_with(header)) return "no header: " + frame;
    // Searching back from the byte before the final newline finds the newline that ends the last
    // row; for header + "a\n" + "footer\n" this keeps "a\n" and drops the footer.
    const auto end = frame.rfind('\n', frame.size() - 2) + 1;
    return frame.substr(header.size(), end - header.size());
  }
};

// A row other than the focus: the prefix carries indent, trunk and connector in their colours, and
// the RESET after the circle sets the name in the default colour.
std::string line(std::string_view prefix, std::string_view name, bool marked = false) {
  return cat({prefix, GLYPH_CIRCLE, " ", RESET, name, marked ? SELECTION_MARK : "", "\n"});
}
// The focus row has no connector and no RESET after its circle; the circle is swapped for
// GLYPH_CIRCLE_LAYER when the focus holds a layer.
std::string focusLine(std::string_view name, std::string_view circle = GLYPH_CIRCLE,
                      bool marked = false) {
  return cat({" ", circle, " ", name, marked ? SELECTION_MARK : "", "\n"});
}

// Entries a..e, focus c, links a-b, b-c, c-e in the one layer L, selection {e}.
void workedExample(Scene& scene) {
  // The five rows give one of each kind: a at depth 2 above, b and e at depth 1 on either side,
  // and d unreached between c and e.
  scene.show({"a", "b", "c", "d", "e"});
  scene.mask({"L"}, "L");
  scene.link("a", "b", "L");
  scene.link("b", "c", "L");
  scene.link("c", "e", "L");
  scene.session->selection = {"e"};
  scene.display.rotation.focus = "c";
}

TEST(TreeLayoutTest, WorkedExampleDrawsEveryRowByteForByte) {
  Scene scene;
  workedExample(scene);
  // d is unreached yet starts with GLYPH_TRUNK because the trunk from c down to e crosses its row;
  // e alone carries the selection mark.
  EXPECT_EQ(scene.tree(), cat({"   ",
                               RESET,
                               GLYPH_STUB,
                               GLYPH_CIRCLE,
                               " ",
                               RESET,
                               "a\n",  //
                               RESET,
                               " ",
                               GLYPH_CORNER_UP,
                               GLYPH_CONNECTOR,
                               GLYPH_CIRCLE,
                               " ",
                               RESET,
                               "b\n",  //
                               " ",
                               GLYPH_CIRCLE,
                               " ",
                               "c\n",  //
                               GLYPH_TRUNK,
                               RESET,
                               "         ",
                               GREY,
                               "    ",
                               GLYPH_CIRCLE,
                               " ",
                               RESET,
                               "d\n",  //
                               RESET,
                               " ",
                               GLYPH_CORNER_DOWN,
                               GLYPH_CONNECTOR,
                               GLYPH_CIRCLE,
                               " ",
                               RESET,
                               "e",
                               SELECTION_MARK,
                               "\n"}));
}

TEST(TreeLayoutTest, WorkedExampleLeavesTheLayoutInTheEntries) {
  Scene scene;
  workedExample(scene);
  scene.tree();
  struct Expected {
    std::string id;
    int depth;
    bool above;
    std::string layer;
    std::string trunkLayer;
  };
  for (const auto& want : std::vector<Expected>{{"a", 2, true, "L", ""},
                                                {"b", 1, true, "L", ""},
                                                {"c", 0, false, "L", ""},
                                                {"d", 5, false, "", "L"},
                                                {"e", 1, false, "L", ""}}) {
    SCOPED_TRACE(want.id);
    const ViewEntry& got = scene.entry(want.id);
    // After a render every reached entry is visited; the unreached d is the one that is not, and
    // it holds depth 5.
    EXPECT_TRUE(got.visited || want.depth == 5);
    EXPECT_EQ(got.depth, want.depth);
    EXPECT_EQ(got.above, want.above);
    EXPECT_EQ(got.layer, want.layer);
    EXPECT_EQ(got.trunkLayer, want.trunkLayer);
  }
}

// expected takes the rendered view because the layer colours are known only once the render has
// assigned them.
struct DrawCase {
  const char* name;
  std::function<void(Scene&)> setUp;
  // Given the layer colours of the render, for the cases with colour on.
  std::function<std::string(const View&)> expected;
};

// Rows a..i around focus f: b reached through M above, h through the current L below, the rest
// unreached; c and g are crossed by a trunk, a and i are not.
void trunkScene(Scene& scene) {
  // a and i lie beyond b and h, the outermost reached rows, so no trunk runs through them.
  scene.show({"a", "b", "c", "f", "g", "h", "i"});
  scene.mask({"L", "M"}, "L");
  scene.link("b", "f", "M");
  scene.link("f", "h", "L");
  scene.display.rotation.focus = "f";
}

// The four arguments are the only parts that differ between the trunk cases; unreached rows sit
// nine blanks in and end in a grey GLYPH_NO_STUB.
std::string trunkFrame(std::string_view cTrunk, std::string_view gTrunk, std::string_view bLine,
                       std::string_view hLine) {
  const std::string unreached = cat({"         ", GREY, GLYPH_NO_STUB});
  return cat({line(cat({GLYPH_NO_TRUNK, unreached}), "a"), line(bLine, "b"),
              line(cat({cTrunk, unreached}), "c"), focusLine("f"),
              line(cat({gTrunk, unreached}), "g"), line(hLine, "h"),
              line(cat({GLYPH_NO_TRUNK, unreached}), "i")});
}

// Built once in a function-local static, so each test reuses the same cases; every case still runs
// on a fresh Scene.
const std::vector<DrawCase>& drawCases() {
  static const std::vector<DrawCase> cases = {
      {"focus alone",
       [](Scene& s) {
         s.show({"f"});
         s.mask({"L"}, "L");
       },
       [](const View&) { return focusLine("f"); }},
      {"selected focus holding a layer",
       [](Scene& s) {
         s.show({"f"});
         // The third argument marks f as holding a layer, which the expected focus row shows as
         // GLYPH_CIRCLE_LAYER.
         s.doodle("f", false, true);
         s.mask({"L"}, "L");
         s.session->selection = {"f"};
       },
       [](const View&) { return focusLine("f", GLYPH_CIRCLE_LAYER, true); }},
      {"abstract names in brackets, layer holders as open circles",
       [](Scene& s) {
         s.show({"idea", "z"});
         // A true second argument gives the bracketed name in the expected rows.
         s.doodle("idea", true);
         s.doodle("z", true, true);
         s.mask({"L"}, "L");
         s.link("idea", "z", "L");
         s.display.rotation.focus = "idea";
       },
       [](const View&) {
         return cat({focusLine("[idea]"), RESET, " ", GLYPH_CORNER_DOWN, GLYPH_CONNECTOR,
                     GLYPH_CIRCLE_LAYER, " ", RESET, "[z]\n"});
       }},
      {"neighbours through another layer dashed",
       [](Scene& s) {
         s.show({"a", "f", "z"});
         s.mask({"L", "M"}, "L");
         s.link("a", "f", "M");
         s.link("f", "z", "L");
         s.display.rotation.focus = "f";
       },
       [](const View&) {
         return cat({line(cat({GREY, " ", GLYPH_CORNER_UP, GLYPH_CONNECTOR_DASHED}), "a"),
                     focusLine("f"),
                     line(cat({RESET, " ", GLYPH_CORNER_DOWN, GLYPH_CONNECTOR}), "z")});
       }},
      {"neighbours through another layer solid without monochrome style",
       [](Scene& s) {
         s.show({"a", "f"});
         s.mask({"L", "M"}, "L");
         s.link("a", "f", "M");
         s.display.rotation.focus = "f";
         // Without monochrome style the other layer still draws grey, but its connector turns
         // solid.
         s.display.monochromeStyle = false;
       },
       [](const View&) {
         return cat(
             {line(cat({GREY, " ", GLYPH_CORNER_UP, GLYPH_CONNECTOR}), "a"), focusLine("f")});
       }},
      {"trunk cells, monochrome", trunkScene,
       [](const View&) {
         return trunkFrame(cat({GREY, GLYPH_TRUNK_DASHED, RESET}), cat({GLYPH_TRUNK, RESET}),
                           cat({GREY, " ", GLYPH_CORNER_UP, GLYPH_CONNECTOR_DASHED}),
                           cat({RESET, " ", GLYPH_CORNER_DOWN, GLYPH_CONNECTOR}));
       }},
      {"trunk cells, solid",
       [](Scene& s) {
         trunkScene(s);
         s.display.monochromeStyle = false;
       },
       [](const View&) {
         return trunkFrame(cat({GREY, GLYPH_TRUNK, RESET}), cat({GLYPH_TRUNK, RESET}),
                           cat({GREY, " ", GLYPH_CORNER_UP, GLYPH_CONNECTOR}),
                           cat({RESET, " ", GLYPH_CORNER_DOWN, GLYPH_CONNECTOR}));
       }},
      {"trunk cells and connectors in layer colours, the focus line without",
       [](Scene& s) {
         trunkScene(s);
         // With colour on, trunks and connectors take each layer's colour from view.layerColors
         // instead of GREY and RESET.
         s.display.color = true;
       },
       [](const View& v) {
         const std::string l = escape(v.layerColors.at("L"));
         const std::string m = escape(v.layerColors.at("M"));
         return trunkFrame(cat({m, GLYPH_TRUNK_DASHED, RESET}), cat({l, GLYPH_TRUNK, RESET}),
                           cat({m, " ", GLYPH_CORNER_UP, GLYPH_CONNECTOR_DASHED}),
                           cat({l, " ", GLYPH_CORNER_DOWN, GLYPH_CONNECTOR}));
       }},
      {"trunk cells in layer colours, solid",
       [](Scene& s) {
         trunkScene(s);
         s.display.color = true;
         s.display.monochromeStyle = false;
       },
       [](const View& v) {
         const std::string l = escape(v.layerColors.at("L"));
         const std::string m = escape(v.layerColors.at("M"));
         return trunkFrame(cat({m, GLYPH_TRUNK, RESET}), cat({l, GLYPH_TRUNK, RESET}),
                           cat({m, " ", GLYPH_CORNER_UP, GLYPH_CONNECTOR}),
                           cat({l, " ", GLYPH_CORNER_DOWN, GLYPH_CONNECTOR}));
       }},
      {"a chain deeper than the unreached, stubs at every level",
       [](Scene& s) {
         s.show({"a", "b", "c", "d", "e", "f", "g", "h"});
         s.mask({"L"}, "L");
         for (auto [x, y] :
              {std::pair{"a", "b"}, {"b", "c"}, {"c", "d"}, {"d", "e"}, {"e", "f"}, {"f", "h"}}) {
           s.link(x, y, "L");
         }
         s.session->selection = {"g", "h"};
         s.display.rotation.focus = "a";
       },
       [](const View&) {
         // A row at depth d is indented by at(d - 2): c at depth 2 gets no steps and h at depth 6
         // gets four. The unreached g is indented as if at depth 5, so h, one link past f, is the
         // only row drawn deeper than it.
         auto at = [](int levels) {
           std::string text = GLYPH_NO_TRUNK;
           for (int i = 0; i < levels; ++i) text += INDENT_STEP;
           return text;
         };
         return cat({focusLine("a"),
                     line(cat({RESET, " ", GLYPH_CORNER_DOWN, GLYPH_CONNECTOR}), "b"),
                     line(cat({at(0), RESET, GLYPH_STUB}), "c"),
                     line(cat({at(1), RESET, GLYPH_STUB}), "d"),
                     line(cat({at(2), RESET, GLYPH_STUB}), "e"),
                     line(cat({at(3), RESET, GLYPH_STUB}), "f"),
                     line(cat({at(3), GREY, GLYPH_NO_STUB}), "g", true),
                     line(cat({at(4), RESET, GLYPH_STUB}), "h", true)});
       }},
      {"deeper stubs through another layer",
       [](Scene& s) {
         s.show({"a", "b", "c"});
         s.mask({"L", "M"}, "L");
         s.link("a", "b", "L");
         s.link("b", "c", "M");
         s.display.rotation.focus = "a";
       },
       [](const View&) {
         return cat({focusLine("a"),
                     line(cat({RESET, " ", GLYPH_CORNER_DOWN, GLYPH_CONNECTOR}), "b"),
                     line(cat({GLYPH_NO_TRUNK, GREY, GLYPH_STUB_DASHED}), "c")});
       }},
      {"deeper stubs through another layer, solid",
       [](Scene& s) {
         s.show({"a", "b", "c"});
         s.mask({"L", "M"}, "L");
         s.link("a", "b", "L");
         s.link("b", "c", "M");
         s.display.rotation.focus = "a";
         s.display.monochromeStyle = false;
       },
       [](const View&) {
         return cat({focusLine("a"),
                     line(cat({RESET, " ", GLYPH_CORNER_DOWN, GLYPH_CONNECTOR}), "b"),
                     line(cat({GLYPH_NO_TRUNK, GREY, GLYPH_STUB}), "c")});
       }},
      {"a link only in a layer outside the mask leaves the doodle unreached",
       [](Scene& s) {
         s.show({"f", "x"});
         s.mask({"L"}, "L");
         // link creates layer X, but X is outside the mask, so x stays unreached.
         s.link("f", "x", "X");
         s.display.rotation.focus = "f";
       },
       [](const View&) {
         return cat(
             {focusLine("f"), line(cat({GLYPH_NO_TRUNK, "         ", GREY, GLYPH_NO_STUB}), "x")});
       }},
      {"a neighbour shown only by its flag is skipped",
       [](Scene& s) {
         s.show({"f"});
         s.mask({"L"}, "L");
         // The only neighbour is ORIGIN, which show() never added, so the tree draws no row for
         // it.
         s.link("f", ORIGIN, "L");
         s.display.view.showOrigin = true;
         s.display.rotation.focus = "f";
       },
       [](const View&) { return focusLine("f"); }},
      {"a selected id without a record is drawn by its plain name behind its own glyph",
       [](Scene& s) {
         s.show({"f"});
         s.mask({"L"}, "L");
         // ghost is neither shown nor recorded; only the selection makes it appear after f, with
         // GLYPH_CIRCLE_GONE and a grey name.
         s.link("f", "ghost", "L");
         s.session->selection = {"ghost"};
         s.display.rotation.focus = "f";
       },
       [](const View&) {
         return cat({focusLine("f"), RESET, " ", GLYPH_CORNER_DOWN, GLYPH_CONNECTOR, GREY,
                     GLYPH_CIRCLE_GONE, " ghost", SELECTION_MARK, RESET, "\n"});
       }},
      {"with an empty current layer every layer differs",
       [](Scene& s) {
         s.show({"a", "f"});
         s.mask({"L"}, "L");
         s.link("a", "f", "L");
         s.session->layerMask = {"L"};
         // Setting the mask again after mask() leaves it as {L}; the empty current layer makes L
         // draw as another layer, dashed and grey.
         s.session->currentLayer = "";
         s.display.rotation.focus = "f";
       },
       [](const View&) {
         // The footer makes L current only after the tree is drawn.
         return cat({line(cat({GREY, " ", GLYPH_CORNER_UP, GLYPH_CONNECTOR_DASHED}), "a"),
                     focusLine("f")});
       }},
  };
  return cases;
}

TEST(TreeLayoutTest, DrawsEachKindOfRow) {
  for (const auto& drawCase : drawCases()) {
    SCOPED_TRACE(drawCase.name);
    // A new Scene per case keeps links, mask and selection from carrying over between cases.
    Scene scene;
    drawCase.setUp(scene);
    const std::string tree = scene.tree();
    EXPECT_EQ(tree, drawCase.expected(scene.display.view));
  }
}

TEST(TreeLayoutTest, NeighbourInTwoActiveLayersTakesTheFirstOfTheMask) {
  Scene scene;
  scene.show({"f", "n"});
  scene.mask({"L", "M"}, "L");
  // Linking through M first shows that the order of links does not choose the layer; the mask's
  // own order does, and the test reads its first element rather than naming L.
  scene.link("f", "n", "M");
  scene.link("f", "n", "L");
  scene.display.rotation.focus = "f";
  const std::string tree = scene.tree();
  EXPECT_EQ(scene.entry("n").depth, 1);
  EXPECT_EQ(scene.entry("n").layer, *scene.session->layerMask.begin());
  // find and rfind agreeing means n's row appears once, although two layers reach it.
  EXPECT_EQ(tree.find("n\n"), tree.rfind("n\n"));
}

TEST(TreeLayoutTest, LevelWalkCountsDepthsFromTheGivenLevel) {
  Scene scene;
  scene.show({"b", "c", "d", "x"});
  scene.mask({"L"}, "L");
  scene.link("b", "c", "L");
  scene.link("c", "d", "L");
  scene.link("d", "b", "L");
  // Walks from the level list {c} at depth 3 with an empty second list; the cycle b-c-d-b gives b
  // and d depth 4, not 5, because each is visited when first reached.
  scene.display.layoutTreeLevel(scene.display.view, *scene.session,
                                std::make_shared<std::vector<std::string>>(1, "c"),
                                std::make_shared<std::vector<std::string>>(), 3);
  EXPECT_EQ(scene.entry("c").depth, 3);
  EXPECT_EQ(scene.entry("b").depth, 4);
  EXPECT_EQ(scene.entry("d").depth, 4);
  EXPECT_EQ(scene.entry("b").layer, "L");
  EXPECT_TRUE(scene.entry("d").visited);
  EXPECT_FALSE(scene.entry("x").visited);
  // x has no link, so the walk never touches it and it keeps the unlaid depth -1.
  EXPECT_EQ(scene.entry("x").depth, -1);
}

// How the active layers stand beside the view: holding little more than the view's own links, or
// also many linked doodles outside the view. The layout reads the links in two ways for these,
// and must lay out the same either way.
enum class Layers { FEW_MEMBERS, CROWDED };

// Every entry also gets a neighbour outside the view in L, which both ways must pass over; a
// crowded scene adds chains of 200 doodles outside the view to every active layer.
void surround(Scene& scene, Layers layers) {
  // "outside" is never shown, so every entry gains an L neighbour the layout has to skip.
  for (const auto& [id, entry] : scene.display.view.entries) scene.link(id, "outside", "L");
  if (layers == Layers::CROWDED) {
    for (const auto& layer : scene.session->layerMask) {
      // n runs from 1 to 199, chaining ids layer-out0 through layer-out199: 199 links and 200
      // members per active layer.
      for (int n = 1; n < 200; ++n) {
        scene.link(layer + "-out" + std::to_string(n - 1), layer + "-out" + std::to_string(n),
                   layer);
      }
    }
  }
  // The layout gathers every row's links at once up to four members per entry in view.
  std::size_t members = 0;
  for (const auto& layer : scene.session->layerMask) {
    members += scene.session->connectome.layers.at(layer).size();
  }
  // Pins each scene to the intended side of the four-per-entry bound; in the first link scene with
  // few members, L holds f, g, n and outside and M holds f, g and n, so 7 ≤ 4 × 3.
  ASSERT_EQ(members <= 4 * scene.display.view.entries.size(), layers == Layers::FEW_MEMBERS)
      << members << " members";
}

// The layout fields of one entry.
struct Placement {
  std::string id;
  bool visited;
  int depth;
  bool above;
  std::string layer;
  std::string trunkLayer;
  // Defaulted equality lets whole vectors of placements be compared in one EXPECT_EQ.
  bool operator==(const Placement&) const = default;
};

// gtest finds this for Placement, so a mismatch prints each field instead of raw bytes.
void PrintTo(const Placement& p, std::ostream* out) {
  *out << p.id << (p.visited ? " visited" : " unvisited") << " depth " << p.depth
       << (p.above ? " above" : " below") << " layer '" << p.layer << "' trunk '" << p.trunkLayer
       << "'";
}

// Keeps view.entries' iteration order, which the expected lists follow by id.
std::vector<Placement> placements(const View& view) {
  std::vector<Placement> all;
  for (const auto& [id, e] : view.entries) {
    all.push_back({id, e.visited, e.depth, e.above, e.layer, e.trunkLayer});
  }
  return all;
}

// With colour off and monochrome style on: the current layer solid in the terminal's default,
// every other one dashed and grey.
struct Stroke {
  std::string color, connector, stub, trunk;
};
// Mirrors the monochrome rule: only the current layer draws solid with RESET, and any other one
// grey and dashed; the trunk ends with RESET either way.
Stroke strokeOf(const std::string& layer, const Scene& scene) {
  if (layer == scene.session->currentLayer) {
    return {RESET, GLYPH_CONNECTOR, GLYPH_STUB, cat({GLYPH_TRUNK, RESET})};
  }
  return {GREY, GLYPH_CONNECTOR_DASHED, GLYPH_STUB_DASHED, cat({GREY, GLYPH_TRUNK_DASHED, RESET})};
}
std::string up(const Stroke& s) { return cat({s.color, " ", GLYPH_CORNER_UP, s.connector}); }
std::string down(const Stroke& s) { return cat({s.color, " ", GLYPH_CORNER_DOWN, s.connector}); }
// Adds one INDENT_STEP for each level from 2 to depth − 1, so depth 2 gets none and depth 3 gets
// one; the stub then takes the stroke of the layer that reached the row.
std::string deeper(std::string_view trunk, int depth, const Stroke& s) {
  std::string prefix(trunk);
  for (int level = 2; level < depth; ++level) prefix += INDENT_STEP;
  return cat({prefix, s.color, s.stub});
}
// Unreached rows keep only the trunk cell of whatever crosses them.
std::string unreached(std::string_view trunk) {
  return cat({trunk, "         ", GREY, GLYPH_NO_STUB});
}

struct LinkScene {
  const char* name;
  std::function<void(Scene&)> setUp;
  std::function<std::string(const Scene&)> tree;
  std::function<std::vector<Placement>(const Scene&)> placements;
};

const std::vector<LinkScene>& linkScenes() {
  static const std::vector<LinkScene> scenes = {
      {"a neighbour linked in two active layers takes the first of the mask",
       [](Scene& s) {
         s.show({"f", "g", "n"});
         s.mask({"L", "M"}, "L");
         s.link("f", "n", "M");
         s.link("f", "n", "L");
         s.link("n", "g", "M");
         s.display.rotation.focus = "f";
       },
       [](const Scene& s) {
         // g hangs off n through M at depth 2; the trunk from f down to n crosses g's row, so g's
         // trunk cell takes n's layer while its stub is drawn in M.
         const std::string& first = *s.session->layerMask.begin();
         return cat({focusLine("f"),
                     line(deeper(strokeOf(first, s).trunk, 2, strokeOf("M", s)), "g"),
                     line(down(strokeOf(first, s)), "n")});
       },
       [](const Scene& s) {
         const std::string& first = *s.session->layerMask.begin();
         return std::vector<Placement>{{"f", true, 0, false, first, ""},
                                       {"g", true, 2, false, "M", first},
                                       {"n", true, 1, false, first, ""}};
       }},
      {"trunks above and below the focus, self-links, a link outside the mask",
       [](Scene& s) {
         trunkScene(s);
         // The focus reaches itself first, so its layer is L whichever neighbour comes first.
         s.link("f", "f", "L");
         s.link("i", "i", "L");
         // The a-g link is in X, outside the mask, so a and g stay unreached exactly as in
         // trunkScene.
         s.link("a", "g", "X");
       },
       [](const Scene& s) {
         return trunkFrame(strokeOf("M", s).trunk, strokeOf("L", s).trunk, up(strokeOf("M", s)),
                           down(strokeOf("L", s)));
       },
       [](const Scene&) {
         // Unreached rows report depth 5 and no layer; the self-link on i changes nothing, since i
         // is never reached.
         return std::vector<Placement>{
             {"a", false, 5, true, "", ""},   {"b", true, 1, true, "M", ""},
             {"c", false, 5, true, "", "M"},  {"f", true, 0, false, "L", ""},
             {"g", false, 5, false, "", "L"}, {"h", true, 1, false, "L", ""},
             {"i", false, 5, false, "", ""}};
       }},
      {"three layers, a cycle and one-way links",
       [](Scene& s) {
         s.show({"a", "b", "c", "d", "e", "f", "x", "y"});
         s.mask({"L", "M", "N"}, "M");
         s.link("f", "a", "L");
         s.link("f", "b", "L");
         s.link("a", "b", "L");
         s.link("f", "c", "N");
         s.link("c", "d", "M");
         s.link("d", "e", "N");
         s.link("f", "f", "M");
         // Directed links count only from their source: f→y reaches y through N, x→f leaves x
         // unreached, and e→a leaves a at depth 1.
         s.session->connectome.linkDirected("f", "y", "N");
         s.session->connectome.linkDirected("x", "f", "L");
         s.session->connectome.linkDirected("e", "a", "M");
         s.display.rotation.focus = "f";
       },
       [](const Scene& s) {
         const Stroke l = strokeOf("L", s);
         const Stroke m = strokeOf("M", s);
         const Stroke n = strokeOf("N", s);
         // d's row uses c's trunk cell in N with an M stub, and e's row an N stub one level
         // further in; x sits below the focus on the trunk towards y.
         return cat({line(up(l), "a"), line(up(l), "b"), line(up(n), "c"),
                     line(deeper(n.trunk, 2, m), "d"), line(deeper(n.trunk, 3, n), "e"),
                     focusLine("f"), line(unreached(n.trunk), "x"), line(down(n), "y")});
       },
       [](const Scene&) {
         // In these expectations a row's trunkLayer is the layer of the nearest depth-1 row beyond
         // it from the focus: a's L for b and c, c's N for d and e, and y's N for x.
         return std::vector<Placement>{
             {"a", true, 1, true, "L", ""},   {"b", true, 1, true, "L", "L"},
             {"c", true, 1, true, "N", "L"},  {"d", true, 2, true, "M", "N"},
             {"e", true, 3, true, "N", "N"},  {"f", true, 0, false, "M", ""},
             {"x", false, 5, false, "", "N"}, {"y", true, 1, false, "N", ""}};
       }},
  };
  return scenes;
}

TEST(TreeLayoutTest, LayersCrowdedBeyondTheViewLayOutTheSame) {
  for (const auto& linkScene : linkScenes()) {
    SCOPED_TRACE(linkScene.name);
    std::vector<std::string> trees;
    std::vector<std::vector<Placement>> laidOut;
    for (const Layers layers : {Layers::FEW_MEMBERS, Layers::CROWDED}) {
      SCOPED_TRACE(layers == Layers::CROWDED ? "crowded layers" : "few members");
      Scene scene;
      linkScene.setUp(scene);
      surround(scene, layers);
      trees.push_back(scene.tree());
      laidOut.push_back(placements(scene.display.view));
      EXPECT_EQ(trees.back(), linkScene.tree(scene));
      EXPECT_EQ(laidOut.back(), linkScene.placements(scene));
    }
    // Both runs must match each other as well as the expectations, so the crowded reading of links
    // cannot drift from the sparse one.
    EXPECT_EQ(trees[0], trees[1]);
    EXPECT_EQ(laidOut[0], laidOut[1]);
  }
}

// A walk from a later level keeps what the entries hold: a visited entry, given or reached, is
// passed over, and so is everything only it reaches; a layer set already stays. An id out of view
// is left out.
TEST(TreeLayoutTest, LevelWalkStartsFromTheEntriesState) {
  for (const Layers layers : {Layers::FEW_MEMBERS, Layers::CROWDED}) {
    SCOPED_TRACE(layers == Layers::CROWDED ? "crowded layers" : "few members");
    Scene scene;
    scene.show({"b", "c", "d", "x", "y", "z"});
    scene.mask({"L", "M"}, "L");
    scene.link("c", "b", "L");
    scene.link("c", "d", "L");
    scene.link("d", "y", "L");
    scene.link("b", "x", "M");
    surround(scene, layers);
    auto& entries = scene.display.view.entries;
    // Presetting d as visited at depth 7 keeps it there and keeps y, reached only through d,
    // unvisited; b and z keep the layers set here.
    entries.at("d").visited = true;
    entries.at("d").depth = 7;
    entries.at("b").layer = "K";
    entries.at("z").layer = "Q";
    // ghost has no entry and is dropped; c becomes depth 3, b (reached from c) depth 4, and x one
    // level further through M.
    scene.display.layoutTreeLevel(
        scene.display.view, *scene.session,
        std::make_shared<std::vector<std::string>>(std::vector<std::string>{"ghost", "c", "d"}),
        std::make_shared<std::vector<std::string>>(), 3);
    // above and trunkLayer are the render's; the walk leaves them as they were.
    EXPECT_EQ(placements(scene.display.view),
              (std::vector<Placement>{{"b", true, 4, false, "K", ""},
                                      {"c", true, 3, false, "L", ""},
                                      {"d", true, 7, false, "L", ""},
                                      {"x", true, 5, false, "M", ""},
                                      {"y", false, -1, false, "", ""},
                                      {"z", false, -1, false, "Q", ""}}));
  }
}

// Zero-padding to six digits keeps the ids in chain order, so n000009 precedes n000010 and the
// rows run down the chain.
std::string chainId(int n) {
  char id[16];
  std::snprintf(id, sizeof id, "n%06d", n);
  return id;
}

// Deeper than the stack would take one call per level, and deeper than a 16-bit depth counts.
TEST(TreeLayoutTest, LongChainRendersWithBoundedIndentAndEveryDoodleReached) {
  constexpr int LENGTH = 100000;
  Scene scene;
  scene.mask({"L"}, "L");
  // Each doodle links to the one before it in L, so n000000 reaches every other one, doodle n at
  // depth n until the counter tops out.
  for (int n = 0; n < LENGTH; ++n) {
    scene.show({chainId(n)});
    if (n > 0) scene.link(chainId(n - 1), chainId(n), "L");
  }
  scene.display.rotation.focus = chainId(0);
  const std::string tree = scene.tree();

  auto lineOf = [](int levels, const std::string& id) {
    std::string prefix = GLYPH_NO_TRUNK;
    for (int i = 0; i < levels; ++i) prefix += INDENT_STEP;
    return line(cat({prefix, RESET, GLYPH_STUB}), id);
  };
  // The row of chainId(MAX_INDENT_DEPTH - 1) still indents by depth − 2; the leading newline makes
  // the match start at a row.
  EXPECT_NE(tree.find("\n" + lineOf(MAX_INDENT_DEPTH - 3, chainId(MAX_INDENT_DEPTH - 1))),
            std::string::npos);
  // From MAX_INDENT_DEPTH on, the indent stops growing and holds at MAX_INDENT_DEPTH - 2 steps,
  // through 65536 and on to the last doodle.
  for (int n : {int{MAX_INDENT_DEPTH}, 40000, 65536, LENGTH - 1}) {
    SCOPED_TRACE(n);
    EXPECT_NE(tree.find("\n" + lineOf(MAX_INDENT_DEPTH - 2, chainId(n))), std::string::npos);
    EXPECT_TRUE(scene.entry(chainId(n)).visited);
  }
  EXPECT_EQ(scene.entry(chainId(1000)).depth, 1000);
  // The last doodle lies 99999 links away, but its depth stops at 32767, the int16_t maximum,
  // rather than wrapping.
  EXPECT_EQ(scene.entry(chainId(LENGTH - 1)).depth, std::numeric_limits<std::int16_t>::max());
  EXPECT_TRUE(tree.ends_with(lineOf(MAX_INDENT_DEPTH - 2, chainId(LENGTH - 1))));
}

}  // namespace
