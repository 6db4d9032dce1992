/*
 * Tests the rebuilding of the "base" layer from a directory tree, the choice of a base parent for
 * abstract doodles, the rebuilding of "meta" from top-level layers, and the dropping of empty
 * layers. Each test or table case builds a fresh Mpg and NodeCache. It runs one rebuild function
 * and compares the resulting links of a layer, read through linksOf, against an expected set.
 */
#include "core/base_meta_rebuild.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/link_helpers.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// Links a and b in layer, adding the layer first.
void linkIn(Wumbix::Mpg& mpg, const std::string& a, const std::string& b,
            const std::string& layer) {
  mpg.addLayer(layer);
  mpg.link(a, b, layer);
}

// Entries under dot-named directories must not appear in "base", and the stale link must be
// replaced rather than kept.
TEST(BaseMetaRebuildTest, BaseMirrorsTheTreeAndHangsAbstractDoodlesUnderOrigin) {
  TempDir dir;
  dir.write("a.txt");
  dir.write("d/b.txt");
  dir.write(".hidden/x");
  dir.write(".wumbix/node-cache");
  Wumbix::Mpg graph;
  linkIn(graph, "stale", "link", BASE);
  NodeCache cache = initialCache();
  cache["a.txt"] = fileRecord("a.txt");
  cache["gone.txt"] = fileRecord("gone.txt");  // a missing file stays out of "base"

  // Only existing entries are linked, so the record for gone.txt adds nothing, and the abstract
  // "base" and "meta" doodles hang under origin.
  EXPECT_EQ(rebuildBaseLayer(graph, cache, dir.path()), OK);
  EXPECT_EQ(linksOf(graph, BASE), both({{"origin", "a.txt"},
                                        {"origin", "d"},
                                        {"d", "b.txt"},
                                        {"base", "origin"},
                                        {"meta", "origin"}}));
  // The directory without a record got an abstract one; files get none here.
  ASSERT_EQ(cache.count("d"), 1u);
  EXPECT_TRUE(cache.at("d").abstract);
  // Abstract records get a path under STATE_DIR named after the doodle.
  EXPECT_EQ(cache.at("d").path, STATE_DIR / "d");
  EXPECT_EQ(cache.count("b.txt"), 0u);
}

// Doodles are keyed by entry name, so one "sub" node joins both p and q, and f and g both hang
// under that single node.
TEST(BaseMetaRebuildTest, NameSharedByEntriesOfSeveralDirectoriesIsLinkedToEachParent) {
  TempDir dir;
  dir.write("p/notes.md");
  dir.write("q/notes.md");
  dir.write("p/sub/f");
  dir.write("q/sub/g");
  Wumbix::Mpg graph;
  NodeCache cache;
  rebuildBaseLayer(graph, cache, dir.path());
  EXPECT_EQ(linksOf(graph, BASE), both({{"origin", "p"},
                                        {"origin", "q"},
                                        {"p", "notes.md"},
                                        {"q", "notes.md"},
                                        {"p", "sub"},
                                        {"q", "sub"},
                                        {"sub", "f"},
                                        {"sub", "g"}}));
}

// The directory is empty, so idea's base parent comes only from its links: p is reached in both L1
// and L2, while q is reached only in L2.
TEST(BaseMetaRebuildTest, AbstractDoodleHangsUnderItsBaseParent) {
  TempDir dir;
  Wumbix::Mpg graph;
  linkIn(graph, "idea", "p", "L1");
  linkIn(graph, "idea", "p", "L2");
  linkIn(graph, "idea", "q", "L2");
  NodeCache cache = initialCache();
  addAbstractDoodle(cache, "idea");
  rebuildBaseLayer(graph, cache, dir.path());
  EXPECT_EQ(graph.neighbours("idea", BASE), std::unordered_set<std::string>{"p"});
}

struct ParentCase {
  const char* label;
  std::function<void(Wumbix::Mpg&)> setup;
  std::string parent;
};

// For example, in the second case L2 holds two neighbours (q, r) against one in L1, so the parent
// is the layer name itself. Empty layers, base and meta links never make a parent.
TEST(BaseMetaRebuildTest, BaseParentOfPrefersSharedNeighbourThenBiggestLayerThenOrigin) {
  const std::vector<ParentCase> cases = {
      {"neighbour shared by two layers",
       [](Wumbix::Mpg& m) {
         linkIn(m, "x", "p", "L1");
         linkIn(m, "x", "p", "L2");
         linkIn(m, "x", "q", "L3");
       },
       "p"},
      {"no shared neighbour: the layer with most neighbours",
       [](Wumbix::Mpg& m) {
         linkIn(m, "x", "p", "L1");
         linkIn(m, "x", "q", "L2");
         linkIn(m, "x", "r", "L2");
       },
       "L2"},
      {"links in base and meta don't count",
       [](Wumbix::Mpg& m) {
         linkIn(m, "x", "p", BASE);
         linkIn(m, "x", "p", META);
         linkIn(m, "x", "p", "L1");
       },
       "L1"},
      {"no links outside base and meta",
       [](Wumbix::Mpg& m) {
         linkIn(m, "x", "p", BASE);
         linkIn(m, "x", "q", META);
         m.addLayer("L1");
       },
       "origin"},
      {"no links at all", [](Wumbix::Mpg&) {}, "origin"},
  };
  for (const ParentCase& c : cases) {
    // A new graph per case keeps one setup's links out of the next case.
    Wumbix::Mpg graph;
    c.setup(graph);
    EXPECT_EQ(baseParentOf(graph, "x"), c.parent) << c.label;
  }
}

struct MetaCase {
  const char* label;
  std::function<void(Wumbix::Mpg&)> setup;
  ResultCode result;
  // Whether META exists after the rebuild; false shows that a failed rebuild on a graph without
  // META does not create it.
  bool metaExists;
  Links meta;
};

TEST(BaseMetaRebuildTest, MetaCopiesOneTopLevelLayerOrStarsSeveral) {
  const std::vector<MetaCase> cases = {
      {"no user layer", [](Wumbix::Mpg& m) { m.addLayer(BASE); }, FAILED, false, {}},
      {"no top-level layer keeps the old meta",
       [](Wumbix::Mpg& m) {
         linkIn(m, "old", "link", META);
         linkIn(m, "L", "x", "L");
       },
       FAILED, true, both({{"old", "link"}})},
      {"one top-level layer",
       [](Wumbix::Mpg& m) {
         linkIn(m, "old", "link", META);
         linkIn(m, "p", "q", "L");
         // Adds a member with no links to L; it does not show up in the copied meta links.
         m.layers["L"]["lonely"];
       },
       OK, true, both({{"p", "q"}})},
      {"one empty top-level layer", [](Wumbix::Mpg& m) { m.addLayer("L"); }, OK, true, {}},
      {"two top-level layers",
       [](Wumbix::Mpg& m) {
         linkIn(m, "p", "q", "L1");
         // With several top-level layers, meta links the "meta" doodle to each layer name,
         // including the empty L2.
         m.addLayer("L2");
       },
       OK, true, both({{"meta", "L1"}, {"meta", "L2"}})},
      {"a layer holding its own doodle is not top-level",
       [](Wumbix::Mpg& m) {
         linkIn(m, "L1", "x", "L1");
         linkIn(m, "p", "q", "L2");
       },
       OK, true, both({{"p", "q"}})},
      {"a layer nested in another is not top-level",
       [](Wumbix::Mpg& m) {
         // L1 appears as a doodle inside L2, so it is nested. L2 appears only in base and meta,
         // which do not count, so L2 stays top-level and its links are copied.
         linkIn(m, "a", "b", "L1");
         linkIn(m, "L1", "c", "L2");
         linkIn(m, "L2", "x", BASE);
         linkIn(m, "L2", "y", META);
       },
       OK, true, both({{"L1", "c"}})},
  };
  for (const MetaCase& c : cases) {
    Wumbix::Mpg graph;
    c.setup(graph);
    EXPECT_EQ(rebuildMetaLayer(graph), c.result) << c.label;
    EXPECT_EQ(graph.hasLayer(META), c.metaExists) << c.label;
    EXPECT_EQ(linksOf(graph, META), c.meta) << c.label;
  }
}

TEST(BaseMetaRebuildTest, DropEmptyLayersKeepsBaseMetaAndLayersWithMembers) {
  // lonely has a member but no links, so it still counts as non-empty. Base and meta are kept even
  // when empty.
  Wumbix::Mpg graph = graphWith({"base", "meta", "empty1", "empty2"});
  graph.layers["lonely"]["x"];
  linkIn(graph, "p", "q", "L");
  EXPECT_EQ(dropEmptyLayers(graph), OK);
  EXPECT_EQ(graph.layerNames(), (std::unordered_set<std::string>{"base", "meta", "lonely", "L"}));
}

}  // namespace
