/*
 * Tests the selection moves that take a graph, a doodle set and a layer set. Explore and grow
 * spread along links, moving out and in changes nesting level, subsplore enters layers named by
 * selected doodles, shrink is refused, and doodlesOfLayers swaps layer names for their members.
 * Each test builds a fixed graph, runs a move on fresh copies of a case's sets and compares the
 * sorted results. A layer counts as nested in another when a doodle with its name is a member
 * there. moveSelectionIn also takes a NodeCache and targets, and may add a layer together with its
 * abstract record.
 */
#include "core/navigation.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/graph_fixtures.h"

namespace {

using Sorted = std::set<std::string>;

// Ordered copy so expected sets read and compare independently of hash order.
Sorted sorted(const IdSet& ids) { return Sorted(ids.begin(), ids.end()); }

// "base": origin-a, a-b, b-c, origin-proj; "ideas": a-x; ".hidden": a-h; "proj": p1-p2, a layer
// nested in "base" through its doodle.
Wumbix::Mpg sampleGraph() {
  Wumbix::Mpg graph = graphWith({BASE, "ideas", ".hidden", "proj"});
  graph.link(ORIGIN, "a", BASE);
  graph.link("a", "b", BASE);
  graph.link("b", "c", BASE);
  // The doodle "proj" in BASE is what nests the layer proj in BASE.
  graph.link(ORIGIN, "proj", BASE);
  graph.link("a", "x", "ideas");
  graph.link("a", "h", ".hidden");
  graph.link("p1", "p2", "proj");
  return graph;
}

struct SpreadCase {
  const char* what;
  IdSet doodles;
  IdSet layers;
  // How many times the move runs on the same sets, so that spread accumulates.
  int calls;
  Sorted expectedDoodles;
  Sorted expectedLayers;
};

TEST(NavigationTest, ExploreReachesOneLinkACallThroughEveryVisibleLayer) {
  // Explore adds every neighbour in non-hidden layers and adds each layer it crossed to the layer
  // set, keeping those already there: {c} with {proj} gains b and BASE. Hidden layers start with a
  // dot, so a-h is never taken. With {b} and 3 calls: first {a,b,c}, then ORIGIN and x with ideas,
  // then nothing more, since ORIGIN is never explored from and so proj stays out.
  const SpreadCase cases[] = {
      {"origin is never explored from", {ORIGIN}, {}, 1, {ORIGIN}, {}},
      {"every visible layer, hidden ones skipped",
       {"a"},
       {},
       1,
       {ORIGIN, "a", "b", "x"},
       {BASE, "ideas"}},
      {"one call, one link", {"c"}, {"proj"}, 1, {"b", "c"}, {BASE, "proj"}},
      {"two calls, two links", {"c"}, {}, 2, {"a", "b", "c"}, {BASE}},
      {"origin reached as a neighbour stays unexplored",
       {"b"},
       {},
       3,
       {ORIGIN, "a", "b", "c", "x"},
       {BASE, "ideas"}},
      {"a doodle in no layer adds nothing", {"lonely"}, {}, 1, {"lonely"}, {}},
  };
  const Wumbix::Mpg graph = sampleGraph();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IdSet doodles = c.doodles;
    IdSet layers = c.layers;
    for (int i = 0; i < c.calls; ++i) EXPECT_EQ(exploreSelection(graph, doodles, layers), OK);
    EXPECT_EQ(sorted(doodles), c.expectedDoodles);
    EXPECT_EQ(sorted(layers), c.expectedLayers);
  }
}

TEST(NavigationTest, GrowFollowsOnlyTheGivenLayersAndLeavesThemAlone) {
  // Grow follows only links in the given layers, origin and hidden ones included, and never
  // changes the layer set: {ORIGIN} over .hidden and BASE first gains a and proj, then b and h
  // from a.
  const SpreadCase cases[] = {
      {"one call, one link", {"b"}, {BASE}, 1, {"a", "b", "c"}, {BASE}},
      {"two calls, two links", {"b"}, {BASE}, 2, {ORIGIN, "a", "b", "c"}, {BASE}},
      {"links of layers outside the set don't count", {"a"}, {"ideas"}, 1, {"a", "x"}, {"ideas"}},
      {"an empty layer set changes nothing", {"b"}, {}, 1, {"b"}, {}},
      {"origin and hidden layers are followed",
       {ORIGIN},
       {".hidden", BASE},
       2,
       {ORIGIN, "a", "b", "h", "proj"},
       {".hidden", BASE}},
  };
  const Wumbix::Mpg graph = sampleGraph();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IdSet doodles = c.doodles;
    for (int i = 0; i < c.calls; ++i) EXPECT_EQ(growSelection(graph, doodles, c.layers), OK);
    EXPECT_EQ(sorted(doodles), c.expectedDoodles);
    EXPECT_EQ(sorted(c.layers), c.expectedLayers);
  }
}

struct MoveCase {
  const char* what;
  IdSet doodles;
  IdSet layers;
  Sorted expectedDoodles;
  Sorted expectedLayers;
};

// Runs move on each case's sets over graph and checks both results.
template <std::size_t N>
void expectMoves(ResultCode (*move)(const Wumbix::Mpg&, IdSet&, IdSet&), const Wumbix::Mpg& graph,
                 const MoveCase (&cases)[N]) {
  // The move is passed as a function pointer, so only functions taking graph, doodles and layers
  // fit; moveSelectionIn, needing a cache and targets, has its own loop below.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IdSet doodles = c.doodles;
    IdSet layers = c.layers;
    EXPECT_EQ(move(graph, doodles, layers), OK);
    EXPECT_EQ(sorted(doodles), c.expectedDoodles);
    EXPECT_EQ(sorted(layers), c.expectedLayers);
  }
}

TEST(NavigationTest, OutGoesOneNestingLevelUp) {
  // Out replaces the doodles by the layers holding them, and the layers by the layers holding
  // those layers' doodles: p1 and p2 give {proj}, whose doodle sits in BASE. The old layer set is
  // ignored, and a doodle in no layer leaves both sets empty.
  const MoveCase cases[] = {
      {"members become their layers", {"p1", "p2"}, {"proj"}, {"proj"}, {BASE}},
      {"a doodle in two layers", {"a"}, {"ideas"}, {BASE, ".hidden", "ideas"}, {}},
      {"doodles in no layer empty the set", {"lonely"}, {"lonely", BASE}, {}, {}},
  };
  expectMoves(moveSelectionOut, sampleGraph(), cases);
}

TEST(NavigationTest, InShowsTheMembersAndMakesTheTargetsTheLayers) {
  // In replaces the doodles by every member of the targets and the layers by the targets, whatever
  // the sets held before.
  const MoveCase cases[] = {
      {"one layer", {"a"}, {BASE}, {"p1", "p2"}, {"proj"}},
      {"two layers", {}, {}, {"a", "p1", "p2", "x"}, {"ideas", "proj"}},
      {"no targets empty both sets", {"a"}, {BASE}, {}, {}},
  };
  // Targets line up with the cases by index.
  const IdSet targets[] = {{"proj"}, {"proj", "ideas"}, {}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    Wumbix::Mpg graph = sampleGraph();
    NodeCache cache;
    const std::string before = dump(graph);
    IdSet doodles = c.doodles;
    IdSet layers = c.layers;
    EXPECT_EQ(moveSelectionIn(graph, cache, doodles, layers, targets[i]), OK);
    EXPECT_EQ(sorted(doodles), c.expectedDoodles);
    EXPECT_EQ(sorted(layers), c.expectedLayers);
    // When every target is already a layer, the graph stays as it was.
    EXPECT_EQ(dump(graph), before);
  }
}

TEST(NavigationTest, InToANameThatIsNoLayerCreatesItEmptyWithAnAbstractLayerRecord) {
  Wumbix::Mpg graph = sampleGraph();
  // META is added first; the new layer's doodle ends up as its member.
  graph.addLayer(META);
  NodeCache cache = initialCache();
  IdSet doodles{"a"};
  IdSet layers{BASE};
  // plans is not a layer, so the move creates it empty, makes it the only layer and leaves no
  // doodles.
  ASSERT_EQ(moveSelectionIn(graph, cache, doodles, layers, {"plans"}), OK);
  EXPECT_TRUE(doodles.empty());
  EXPECT_EQ(sorted(layers), Sorted{"plans"});
  ASSERT_TRUE(graph.hasLayer("plans"));
  EXPECT_TRUE(graph.layerDoodles("plans").empty());
  ASSERT_TRUE(cache.count("plans"));
  // The cache gains the record that abstractRecord("plans", true) builds, compared through the
  // fixtures' view.
  EXPECT_EQ(view(cache.at("plans")), view(abstractRecord("plans", true)));
  EXPECT_TRUE(graph.isInLayer("plans", META));
}

// Layers entered by their three rules: "via origin" holds origin-o1 and its own doodle linked to
// w1; "selfish" links its own doodle to s1; "plain" holds q1-q2 only; "empty" has no members.
Wumbix::Mpg subsploreGraph() {
  Wumbix::Mpg graph = graphWith({BASE, "via origin", "selfish", "plain", "empty"});
  graph.link(ORIGIN, "o1", "via origin");
  graph.link("o1", "o2", "via origin");
  graph.link("via origin", "w1", "via origin");
  graph.link("selfish", "s1", "selfish");
  graph.link("s1", "s2", "selfish");
  graph.link("q1", "q2", "plain");
  graph.link(ORIGIN, "a", BASE);
  return graph;
}

TEST(NavigationTest, SubsploreEntersLayersByTheirFirstNonEmptyEntryRule) {
  // For each doodle naming a layer, subsplore takes origin's neighbours in it, else the neighbours
  // of the layer's own doodle in it, else all members, so via origin gives o1 but not w1. Doodles
  // become the union found, entered layers join the layer set, and doodles naming no layer are
  // dropped. When nothing is found, both sets stay as they were, "a" included.
  const MoveCase cases[] = {
      {"origin's neighbours first", {"via origin"}, {BASE}, {"o1"}, {BASE, "via origin"}},
      {"then the layer doodle's own", {"selfish"}, {}, {"s1"}, {"selfish"}},
      {"then every member; non-layers dropped",
       {"plain", "a"},
       {BASE},
       {"q1", "q2"},
       {BASE, "plain"}},
      {"two layers at once",
       {"via origin", "selfish", "empty"},
       {},
       {"o1", "s1"},
       {"selfish", "via origin"}},
      {"an empty layer finds nothing and changes nothing",
       {"empty", "a"},
       {BASE},
       {"a", "empty"},
       {BASE}},
      {"no layer among the doodles changes nothing", {"a", "nosuch"}, {}, {"a", "nosuch"}, {}},
  };
  expectMoves(subsploreSelection, subsploreGraph(), cases);
}

TEST(NavigationTest, ShrinkIsRefusedAndChangesNothing) {
  const Wumbix::Mpg graph = sampleGraph();
  IdSet doodles{"a", "b"};
  IdSet layers{BASE};
  // NOT_IMPLEMENTED comes back with both sets untouched.
  EXPECT_EQ(shrinkSelection(graph, doodles, layers), NOT_IMPLEMENTED);
  EXPECT_EQ(sorted(doodles), (Sorted{"a", "b"}));
  EXPECT_EQ(sorted(layers), Sorted{BASE});
}

TEST(NavigationTest, DoodlesOfLayersTurnsNamesIntoLayersAndTheirMembers) {
  const Wumbix::Mpg graph = sampleGraph();
  IdSet names{"proj", "ideas", "nosuch"};
  IdSet layers{BASE};
  // Names that are layers are replaced by their members; the layer set becomes all the given
  // names, "nosuch" included, and BASE leaves it.
  EXPECT_EQ(doodlesOfLayers(graph, names, layers), OK);
  EXPECT_EQ(sorted(names), (Sorted{"a", "p1", "p2", "x"}));
  EXPECT_EQ(sorted(layers), (Sorted{"ideas", "nosuch", "proj"}));
}

using Ids = std::unordered_set<std::string>;

// A chain a-b-c in "base", and a-d in "ideas".
Wumbix::Mpg chainGraph() {
  Wumbix::Mpg graph = graphWith({BASE, "ideas"});
  graph.link("a", "b", BASE);
  graph.link("b", "c", BASE);
  graph.link("a", "d", "ideas");
  return graph;
}

TEST(NavigationTest, GrowSelectionAddsNeighboursInTheGivenLayersOnly) {
  struct Case {
    Ids doodles;
    Ids layers;
    Ids after;
  };
  // Empty or unknown layers, unknown doodles and an empty selection leave the doodles as given.
  const std::vector<Case> cases = {
      // One call reaches one link away: b, added by the call, is not grown from.
      {{"a"}, {BASE}, {"a", "b"}},
      {{"a"}, {BASE, "ideas"}, {"a", "b", "d"}},
      {{"a", "c"}, {BASE}, {"a", "b", "c"}},
      {{"a"}, {}, {"a"}},
      {{"a"}, {"nosuch"}, {"a"}},
      {{"nosuch"}, {BASE}, {"nosuch"}},
      {{}, {BASE}, {}},
  };
  const Wumbix::Mpg graph = chainGraph();
  for (const Case& c : cases) {
    Ids doodles = c.doodles;
    // Copy taken before the call; comparing it afterwards checks that c.layers was left as it was.
    const Ids layers = c.layers;
    EXPECT_EQ(growSelection(graph, doodles, c.layers), OK);
    EXPECT_EQ(doodles, c.after);
    EXPECT_EQ(layers, c.layers);
  }
}

TEST(NavigationTest, GrowingTwiceReachesTwoLinksAway) {
  const Wumbix::Mpg graph = chainGraph();
  Ids doodles = {"a"};
  growSelection(graph, doodles, {BASE});
  // The second call grows from b, which the first call added, and reaches c.
  growSelection(graph, doodles, {BASE});
  EXPECT_EQ(doodles, (Ids{"a", "b", "c"}));
}

}  // namespace
