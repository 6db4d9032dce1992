#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/display_controller.h"
#include "cli/glyphs.h"
#include "tests/support/display_scene.h"
#include "tests/support/repl_transcript.h"

namespace {

std::string escape(const Color::ForegroundColor& color) {
  std::ostringstream out;
  out << color;
  return out.str();
}

// A session and its display with an empty view, colour off and monochrome style on.
struct Scene : DisplayScene {
  Scene() : DisplayScene("/tree") { display.view.clear(); }

  void link(const std::string& a, const std::string& b, const std::string& layer) {
    session->connectome.addLayer(layer);
    session->connectome.link(a, b, layer);
  }
  void mask(std::initializer_list<std::string> layers, const std::string& current) {
    session->layerMask.clear();
    for (const auto& layer : layers) {
      session->connectome.addLayer(layer);
      session->layerMask.insert(layer);
    }
    session->currentLayer = current;
  }
  const ViewEntry& entry(const std::string& id) { return display.view.entries.at(id); }

  // The frame without its header (whose reset opens the second line) and its footer line.
  std::string tree() {
    display.render(display.view, session);
    const std::string& frame = display.frame;
    const std::string header = GREY + "/tree\n" + RESET;
    if (!frame.starts_with(header)) return "no header: " + frame;
    const auto end = frame.rfind('\n', frame.size() - 2) + 1;
    return frame.substr(header.size(), end - header.size());
  }
};

std::string line(std::string_view prefix, std::string_view name, bool marked = false) {
  return cat({prefix, GLYPH_CIRCLE, " ", RESET, name, marked ? SELECTION_MARK : "", "\n"});
}
std::string focusLine(std::string_view name, std::string_view circle = GLYPH_CIRCLE,
                      bool marked = false) {
  return cat({" ", circle, " ", name, marked ? SELECTION_MARK : "", "\n"});
}

// Entries a..e, focus c, links a-b, b-c, c-e in the one layer L, selection {e}.
void workedExample(Scene& scene) {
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
    EXPECT_TRUE(got.visited || want.depth == 5);
    EXPECT_EQ(got.depth, want.depth);
    EXPECT_EQ(got.above, want.above);
    EXPECT_EQ(got.layer, want.layer);
    EXPECT_EQ(got.trunkLayer, want.trunkLayer);
  }
}

struct DrawCase {
  const char* name;
  std::function<void(Scene&)> setUp;
  // Given the layer colours of the render, for the cases with colour on.
  std::function<std::string(const View&)> expected;
};

// Rows a..i around focus f: b reached through M above, h through the current L below, the rest
// unreached; c and g are crossed by a trunk, a and i are not.
void trunkScene(Scene& scene) {
  scene.show({"a", "b", "c", "f", "g", "h", "i"});
  scene.mask({"L", "M"}, "L");
  scene.link("b", "f", "M");
  scene.link("f", "h", "L");
  scene.display.rotation.focus = "f";
}

std::string trunkFrame(std::string_view cTrunk, std::string_view gTrunk, std::string_view bLine,
                       std::string_view hLine) {
  const std::string unreached = cat({"         ", GREY, GLYPH_NO_STUB});
  return cat({line(cat({GLYPH_NO_TRUNK, unreached}), "a"), line(bLine, "b"),
              line(cat({cTrunk, unreached}), "c"), focusLine("f"),
              line(cat({gTrunk, unreached}), "g"), line(hLine, "h"),
              line(cat({GLYPH_NO_TRUNK, unreached}), "i")});
}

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
         s.doodle("f", false, true);
         s.mask({"L"}, "L");
         s.session->selection = {"f"};
       },
       [](const View&) { return focusLine("f", GLYPH_CIRCLE_LAYER, true); }},
      {"abstract names in brackets, layer holders as open circles",
       [](Scene& s) {
         s.show({"idea", "z"});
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
         s.link("f", ORIGIN, "L");
         s.display.view.showOrigin = true;
         s.display.rotation.focus = "f";
       },
       [](const View&) { return focusLine("f"); }},
      {"a selected doodle without a record is drawn by its plain name",
       [](Scene& s) {
         s.show({"f"});
         s.mask({"L"}, "L");
         s.link("f", "ghost", "L");
         s.session->selection = {"ghost"};
         s.display.rotation.focus = "f";
       },
       [](const View&) {
         return cat({focusLine("f"),
                     line(cat({RESET, " ", GLYPH_CORNER_DOWN, GLYPH_CONNECTOR}), "ghost", true)});
       }},
      {"with an empty current layer every layer differs",
       [](Scene& s) {
         s.show({"a", "f"});
         s.mask({"L"}, "L");
         s.link("a", "f", "L");
         s.session->layerMask = {"L"};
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
  scene.link("f", "n", "M");
  scene.link("f", "n", "L");
  scene.display.rotation.focus = "f";
  const std::string tree = scene.tree();
  EXPECT_EQ(scene.entry("n").depth, 1);
  EXPECT_EQ(scene.entry("n").layer, *scene.session->layerMask.begin());
  EXPECT_EQ(tree.find("n\n"), tree.rfind("n\n"));
}

TEST(TreeLayoutTest, LevelWalkCountsDepthsFromTheGivenLevel) {
  Scene scene;
  scene.show({"b", "c", "d", "x"});
  scene.mask({"L"}, "L");
  scene.link("b", "c", "L");
  scene.link("c", "d", "L");
  scene.link("d", "b", "L");
  scene.display.layoutTreeLevel(scene.display.view, *scene.session,
                                std::make_shared<std::vector<std::string>>(1, "c"),
                                std::make_shared<std::vector<std::string>>(), 3);
  EXPECT_EQ(scene.entry("c").depth, 3);
  EXPECT_EQ(scene.entry("b").depth, 4);
  EXPECT_EQ(scene.entry("d").depth, 4);
  EXPECT_EQ(scene.entry("b").layer, "L");
  EXPECT_TRUE(scene.entry("d").visited);
  EXPECT_FALSE(scene.entry("x").visited);
  EXPECT_EQ(scene.entry("x").depth, -1);
}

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
  EXPECT_NE(tree.find("\n" + lineOf(MAX_INDENT_DEPTH - 3, chainId(MAX_INDENT_DEPTH - 1))),
            std::string::npos);
  for (int n : {int{MAX_INDENT_DEPTH}, 40000, 65536, LENGTH - 1}) {
    SCOPED_TRACE(n);
    EXPECT_NE(tree.find("\n" + lineOf(MAX_INDENT_DEPTH - 2, chainId(n))), std::string::npos);
    EXPECT_TRUE(scene.entry(chainId(n)).visited);
  }
  EXPECT_EQ(scene.entry(chainId(1000)).depth, 1000);
  EXPECT_EQ(scene.entry(chainId(LENGTH - 1)).depth, std::numeric_limits<std::int16_t>::max());
  EXPECT_TRUE(tree.ends_with(lineOf(MAX_INDENT_DEPTH - 2, chainId(LENGTH - 1))));
}

}  // namespace
