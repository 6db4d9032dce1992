/*
 * Exercises Wumbix::Mpg, a set of named layers whose members each hold a neighbour set. Each test
 * builds a small graph with graphWith and link calls, then compares the dump text against an
 * expected string. In those strings each layer prints as its bracketed name followed by
 * member:neighbours, with layers and members in sorted order, so one string checks the whole
 * state. Mutators are checked for symmetry, repeat calls, dropping of members left without links
 * and refusal of unknown layers; queries are checked not to create layers or members. The last
 * test checks that a fresh Session starts empty apart from its directory.
 */
#include "core/mpg.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "core/session.h"
#include "tests/support/graph_fixtures.h"

namespace {

using Ids = std::set<std::string>;

// Copies into an ordered set so comparisons don't depend on the hash order of the returned
// unordered_set.
Ids sorted(const std::unordered_set<std::string>& ids) { return Ids(ids.begin(), ids.end()); }

// link records each end in the other's set: two identical calls and the reversed call leave one
// a-b pair, and a self link lists s once as its own neighbour.
TEST(MpgTest, LinkIsSymmetricIdempotentAndAllowsSelfLinks) {
  Wumbix::Mpg graph = graphWith({"L"});
  graph.link("a", "b", "L");
  graph.link("a", "b", "L");
  graph.link("b", "a", "L");
  graph.link("s", "s", "L");
  EXPECT_EQ(dump(graph), "[L] a:<b> b:<a> s:<s>\n");
}

TEST(MpgTest, LinkDirectedAddsOneDirectionAndMakesBothMembers) {
  Wumbix::Mpg graph = graphWith({"L"});
  // linkDirected only adds b to a's set, yet b becomes a member with an empty set, printed as
  // "b:"; the reverse call then completes the pair.
  EXPECT_EQ(graph.linkDirected("a", "b", "L"), OK);
  EXPECT_EQ(dump(graph), "[L] a:<b> b:\n");
  graph.linkDirected("b", "a", "L");
  EXPECT_EQ(dump(graph), "[L] a:<b> b:<a>\n");
}

// link, linkDirected and removeFromLayer throw std::out_of_range on an unknown layer while unlink
// returns BAD_LAYER; the unchanged dump shows no layer "X" was created along the way.
TEST(MpgTest, StrictMethodsOnAMissingLayerThrowAndChangeNothing) {
  Wumbix::Mpg graph = graphWith({"L"});
  graph.link("a", "b", "L");
  const std::string before = dump(graph);
  EXPECT_THROW(graph.link("a", "b", "X"), std::out_of_range);
  EXPECT_THROW(graph.linkDirected("a", "b", "X"), std::out_of_range);
  EXPECT_THROW(graph.removeFromLayer("a", "X"), std::out_of_range);
  EXPECT_EQ(graph.unlink("a", "b", "X"), BAD_LAYER);
  EXPECT_EQ(dump(graph), before);
}

TEST(MpgTest, UnlinkDropsMembersLeftWithoutLinks) {
  struct Case {
    std::string name;
    std::string a, b;
    std::string expected;
  };
  // Starting layer: a-b, b-c, s-s, and x, y linked to nothing.
  const std::vector<Case> cases = {
      {"a loses its only link, b keeps c", "a", "b", "[L] b:<c> c:<b> s:<s> x: y:\n"},
      {"order of the ends does not matter", "b", "a", "[L] b:<c> c:<b> s:<s> x: y:\n"},
      {"self link", "s", "s", "[L] a:<b> b:<a><c> c:<b> x: y:\n"},
      {"not linked: empty members go all the same", "x", "y", "[L] a:<b> b:<a><c> c:<b> s:<s>\n"},
      {"not linked, one end keeps its links", "a", "x", "[L] a:<b> b:<a><c> c:<b> s:<s> y:\n"},
  };
  // Each case rebuilds the graph because unlink mutates it.
  for (const Case& c : cases) {
    Wumbix::Mpg graph = graphWith({"L"});
    graph.link("a", "b", "L");
    graph.link("b", "c", "L");
    graph.link("s", "s", "L");
    // addDoodle writes into the layers map directly, giving members with no links at all.
    addDoodle(graph.layers["L"], "x");
    addDoodle(graph.layers["L"], "y");
    // unlink returns OK even for ends that were never linked; afterwards any end left with an
    // empty set is dropped, so x and y both vanish in the fourth case and only x in the fifth.
    EXPECT_EQ(graph.unlink(c.a, c.b, "L"), OK) << c.name;
    EXPECT_EQ(dump(graph), c.expected) << c.name;
  }
}

TEST(MpgTest, RemovingADoodleKeepsItsFormerNeighboursAsMembers) {
  // A layer named "a" beside a doodle "a" shows what erasing everywhere does to a layer sharing
  // the doodle's name.
  Wumbix::Mpg graph = graphWith({"L", "M", "a"});
  graph.link("a", "b", "L");
  graph.link("a", "c", "M");
  graph.link("b", "c", "M");
  graph.link("x", "y", "a");

  // A copy, so both removal paths start from the same state.
  Wumbix::Mpg one = graph;
  EXPECT_EQ(one.removeFromLayer("a", "L"), OK);
  EXPECT_EQ(one.removeFromLayer("nobody", "L"), OK);
  // Unlike unlink, removeFromLayer leaves b as an empty member; removing an absent doodle still
  // returns OK.
  EXPECT_EQ(dump(one), "[L] b:\n[M] a:<c> b:<c> c:<a><b>\n[a] x:<y> y:<x>\n");

  EXPECT_EQ(graph.eraseDoodleEverywhere("a"), OK);
  // eraseDoodleEverywhere removes a from L and M and also drops the layer named a, while b and c
  // keep their own link.
  EXPECT_EQ(dump(graph), "[L] b:\n[M] b:<c> c:<b>\n");
}

TEST(MpgTest, AddAndRemoveLayer) {
  Wumbix::Mpg graph = graphWith({"L"});
  graph.link("a", "b", "L");
  // Adding an existing layer keeps its members; removing a missing one below is silent.
  graph.addLayer("L");
  EXPECT_EQ(dump(graph), "[L] a:<b> b:<a>\n");
  graph.addLayer("E");
  EXPECT_EQ(dump(graph), "[E]\n[L] a:<b> b:<a>\n");
  graph.removeLayer("L");
  graph.removeLayer("missing");
  EXPECT_EQ(dump(graph), "[E]\n");
}

TEST(MpgTest, QueriesAnswerWithoutCreatingAnything) {
  Wumbix::Mpg graph = graphWith({"L", "M", "E"});
  graph.link("a", "b", "L");
  graph.link("a", "c", "M");
  addDoodle(graph.layers["M"], "lone");
  const std::string before = dump(graph);

  // hasDoodle is false for an empty layer's name: only members count as doodles.
  EXPECT_TRUE(graph.hasDoodle("lone"));
  EXPECT_FALSE(graph.hasDoodle("E"));
  EXPECT_EQ(sorted(graph.allDoodles()), (Ids{"a", "b", "c", "lone"}));
  EXPECT_TRUE(graph.isInLayer("lone", "M"));
  EXPECT_FALSE(graph.isInLayer("a", "E"));
  // Unknown layers answer false or empty rather than throwing like the strict mutators.
  EXPECT_FALSE(graph.isInLayer("a", "X"));
  EXPECT_EQ(sorted(graph.layerDoodles("M")), (Ids{"a", "c", "lone"}));
  EXPECT_TRUE(graph.layerDoodles("X").empty());
  EXPECT_TRUE(graph.hasLayer("E"));
  EXPECT_FALSE(graph.hasLayer("a"));
  EXPECT_EQ(sorted(graph.layerNames()), (Ids{"E", "L", "M"}));
  EXPECT_EQ(sorted(graph.layersOf("a")), (Ids{"L", "M"}));
  EXPECT_TRUE(graph.layersOf("nobody").empty());
  EXPECT_EQ(sorted(graph.neighbours("a", "M")), (Ids{"c"}));
  EXPECT_TRUE(graph.neighbours("a", "X").empty());
  EXPECT_TRUE(graph.neighbours("nobody", "L").empty());

  auto byLayer = graph.neighboursByLayer("nobody");
  // neighboursByLayer gives one entry per layer, here 3, even for a doodle that is in none of
  // them.
  EXPECT_EQ(byLayer.size(), 3u);
  for (const auto& [name, set] : byLayer) EXPECT_TRUE(set.empty()) << name;
  byLayer = graph.neighboursByLayer("a");
  EXPECT_EQ(sorted(byLayer["L"]), (Ids{"b"}));
  EXPECT_EQ(sorted(byLayer["M"]), (Ids{"c"}));
  EXPECT_TRUE(byLayer["E"].empty());

  // Same dump as before, so neither the byLayer["E"] lookups nor the unknown-layer queries created
  // entries.
  EXPECT_EQ(dump(graph), before);
}

TEST(MpgTest, ResultsAndCopiesAreIndependentOfTheGraph) {
  Wumbix::Mpg graph = graphWith({"L"});
  graph.link("a", "b", "L");
  // neighbours returns a separate set: inserting z does not reach the graph, and the copy's new
  // link to c stays in the copy.
  graph.neighbours("a", "L").insert("z");
  Wumbix::Mpg copy = graph;
  copy.link("a", "c", "L");
  EXPECT_EQ(dump(graph), "[L] a:<b> b:<a>\n");
}

TEST(MpgTest, FreshSessionHoldsOnlyItsDirectory) {
  Session session("/some/dir");
  EXPECT_EQ(session.workingDirectory, "/some/dir");
  EXPECT_TRUE(session.selection.empty());
  EXPECT_TRUE(session.layerMask.empty());
  EXPECT_TRUE(session.connectome.layers.empty());
  EXPECT_TRUE(session.nodeCache.empty());
  // A default cacheTime sits at the clock's epoch, count 0.
  EXPECT_EQ(session.cacheTime.time_since_epoch().count(), 0);
}

}  // namespace
