/*
 * Tests the helpers that edit a layered graph and a node cache. They add abstract records, hang
 * orphans under origin, copy links between layers or doodles and cut links between sets of
 * doodles. Further checks cover hidden paths, user layers and valid names. Every graph is built
 * fresh with graphWith for the layers named, then read back layer by layer through linksOf.
 */
#include "core/link_helpers.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/graph_fixtures.h"

namespace {

TEST(LinkHelpersTest, AddAbstractDoodleAddsRecordUnderStateDir) {
  NodeCache cache;
  // Returns true only when it adds a record; the path is the state directory joined with the name.
  EXPECT_TRUE(addAbstractDoodle(cache, "idea"));
  ASSERT_EQ(cache.count("idea"), 1u);
  const DoodleRecord& record = cache.at("idea");
  EXPECT_TRUE(record.abstract);
  EXPECT_FALSE(record.layer);
  EXPECT_FALSE(record.directory);
  EXPECT_EQ(record.path, std::filesystem::path(".wumbix") / "idea");
  EXPECT_EQ(record.name, "idea");
}

TEST(LinkHelpersTest, AddAbstractDoodleKeepsAnExistingRecord) {
  NodeCache cache;
  cache["notes.txt"] = DoodleRecord{false, true, false, "docs/notes.txt", "notes.txt"};
  // An existing record, here a file doodle bearing a layer, is left as it was, and the call
  // returns false.
  EXPECT_FALSE(addAbstractDoodle(cache, "notes.txt"));
  const DoodleRecord& record = cache.at("notes.txt");
  EXPECT_FALSE(record.abstract);
  EXPECT_TRUE(record.layer);
  EXPECT_EQ(record.path, "docs/notes.txt");
  EXPECT_EQ(cache.size(), 1u);
}

// One table row: setup prepares the graph, askedLayer is the layer whose links decide whether x is
// an orphan, and base and meta hold the links expected afterwards.
struct OrphanCase {
  const char* label;
  std::function<void(Wumbix::Mpg&)> setup;
  std::string askedLayer;
  ResultCode result;
  Links base;
  Links meta;
};

TEST(LinkHelpersTest, AttachOrphanToOriginHangsOnlyDoodlesWithoutLinks) {
  auto noLinks = [](Wumbix::Mpg&) {};
  auto linkedInL = [](Wumbix::Mpg& m) { m.link("x", "y", "L"); };
  auto linkedInMeta = [](Wumbix::Mpg& m) { m.link("x", "y", "meta"); };
  // operator[] makes x a member of L with no links, which still counts as having none.
  auto memberWithoutLinks = [](Wumbix::Mpg& m) { m.layers["L"]["x"]; };
  // For a user layer the orphan is linked to origin in base; for meta it is linked from origin in
  // meta itself. Links in a layer other than the one asked about do not count.
  const std::vector<OrphanCase> cases = {
      {"no link, user layer", noLinks, "L", OK, both({{"x", "origin"}}), {}},
      {"no link, meta", noLinks, "meta", OK, {}, both({{"origin", "x"}})},
      {"links elsewhere, meta", linkedInL, "meta", OK, {}, both({{"origin", "x"}})},
      {"links elsewhere, user layer", linkedInL, "L", OK, {}, {}},
      {"link in meta, meta", linkedInMeta, "meta", OK, {}, both({{"x", "y"}})},
      {"member without links", memberWithoutLinks, "L", OK, both({{"x", "origin"}}), {}},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh graph, so no row sees another row's links.
    Wumbix::Mpg mpg = graphWith({"base", "meta", "L"});
    c.setup(mpg);
    EXPECT_EQ(attachOrphanToOrigin(mpg, "x", c.askedLayer), c.result) << c.label;
    EXPECT_EQ(linksOf(mpg, "base"), c.base) << c.label;
    EXPECT_EQ(linksOf(mpg, "meta"), c.meta) << c.label;
  }
}

TEST(LinkHelpersTest, AttachOrphanToOriginFailsForAMissingTargetLayer) {
  Wumbix::Mpg noBase = graphWith({"meta", "L"});
  EXPECT_EQ(attachOrphanToOrigin(noBase, "x", "L"), FAILED);
  // No layer is created for the missing target, and x is added nowhere.
  EXPECT_EQ(noBase.layers.size(), 2u);
  EXPECT_FALSE(noBase.hasDoodle("x"));

  Wumbix::Mpg noMeta = graphWith({"base"});
  EXPECT_EQ(attachOrphanToOrigin(noMeta, "x", "meta"), FAILED);
  EXPECT_FALSE(noMeta.hasLayer("meta"));
  EXPECT_FALSE(noMeta.hasDoodle("x"));
}

TEST(LinkHelpersTest, CopyLinksViaCopiesLinksButNotLoneMembers) {
  Wumbix::Mpg mpg = graphWith({"X", "Y"});
  mpg.link("p", "q", "X");
  mpg.link("q", "r", "X");
  // lone is a member of X without links; it is not carried to Y, and X stays exactly as it was.
  mpg.layers["X"]["lone"];
  const auto before = mpg.layers.at("X");
  copyLinksVia(mpg, "X", "Y");
  EXPECT_EQ(linksOf(mpg, "Y"), both({{"p", "q"}, {"q", "r"}}));
  EXPECT_FALSE(mpg.isInLayer("lone", "Y"));
  EXPECT_EQ(mpg.layers.at("X"), before);
}

TEST(LinkHelpersTest, CopyLinksViaIntoMissingLayerDoesNothing) {
  Wumbix::Mpg mpg = graphWith({"X"});
  mpg.link("p", "q", "X");
  // Y does not exist, and copying does not create it.
  copyLinksVia(mpg, "X", "Y");
  EXPECT_FALSE(mpg.hasLayer("Y"));
}

TEST(LinkHelpersTest, CopyLayerRenamedRenamesTheLayerDoodleOnly) {
  Wumbix::Mpg mpg = graphWith({"X", "Y"});
  mpg.link("X", "p", "X");
  mpg.link("p", "q", "X");
  copyLayerRenamed(mpg, "X", "Y");
  EXPECT_EQ(linksOf(mpg, "Y"), both({{"Y", "p"}, {"p", "q"}, {"p", "X"}}));
  // X's own layer keeps its links as they were.
  EXPECT_EQ(linksOf(mpg, "X"), both({{"X", "p"}, {"p", "q"}}));
}

TEST(LinkHelpersTest, CopyAllLinksGivesEveryLinkLayerByLayer) {
  Wumbix::Mpg mpg = graphWith({"L1", "L2", "L3"});
  mpg.link("X", "a", "L1");
  mpg.link("X", "b", "L2");
  mpg.link("X", "Y", "L3");
  // Y receives each link X has, in the same layer X has it in, and X keeps all of its own.
  copyAllLinks(mpg, "X", "Y");
  EXPECT_EQ(linksOf(mpg, "L1"), both({{"X", "a"}, {"Y", "a"}}));
  EXPECT_EQ(linksOf(mpg, "L2"), both({{"X", "b"}, {"Y", "b"}}));
  // Linked to each other, Y receives a link to itself.
  EXPECT_EQ(linksOf(mpg, "L3"), both({{"X", "Y"}, {"Y", "Y"}}));
}

TEST(LinkHelpersTest, IsHiddenPathLooksAtEveryElementBelowTheRoot) {
  // An element starting with a dot anywhere below the root makes a path hidden, including . and
  // ..; the root itself, an empty path and the empty element after a trailing slash do not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},
      {"/", false},
      {"//", false},
      {"a", false},
      {"docs/notes.txt", false},
      {"/home/user/tree/a.txt", false},
      {"dir/", false},
      {".git", true},
      {".wumbix/idea", true},
      {"a/.hidden/b.txt", true},
      {"a/b/.profile", true},
      {"/.config/x", true},
      {".", true},
      {"..", true},
      {"./a", true},
      {"a/../b", true},
  };
  for (const auto& [path, hidden] : cases) EXPECT_EQ(isHiddenPath(path), hidden) << path;
}

TEST(LinkHelpersTest, HasUserLayerIgnoresBaseAndMeta) {
  // Only a layer other than base and meta counts, even one that holds no doodles.
  EXPECT_FALSE(hasUserLayer(graphWith({})));
  EXPECT_FALSE(hasUserLayer(graphWith({"base", "meta"})));
  EXPECT_TRUE(hasUserLayer(graphWith({"base", "meta", "empty"})));
}

TEST(LinkHelpersTest, UnlinkSetsCutsLinksToTheSetInTheGivenLayers) {
  Wumbix::Mpg mpg = graphWith({"L1", "L2"});
  mpg.link("c", "a1", "L1");
  mpg.link("c", "a2", "L1");
  mpg.link("c", "other", "L1");
  mpg.link("c", "a1", "L2");
  // In L1 the links between the cut set {c} and {a1, a2} go, while c's link to other stays. L2 is
  // not listed and keeps c–a1, and the layer named missing is skipped without an error.
  EXPECT_EQ(unlinkSets(mpg, {"a1", "a2"}, {"L1", "missing"}, {"c"}), OK);
  EXPECT_EQ(linksOf(mpg, "L1"), both({{"c", "other"}}));
  // a1 has no link left in L1, so it is no longer a member.
  EXPECT_FALSE(mpg.isInLayer("a1", "L1"));
  EXPECT_EQ(linksOf(mpg, "L2"), both({{"c", "a1"}}));
}

TEST(LinkHelpersTest, UnlinkSetsCutsLinksAmongTheCutSet) {
  Wumbix::Mpg mpg = graphWith({"L"});
  mpg.link("c1", "c2", "L");
  mpg.link("c1", "a", "L");
  mpg.link("c2", "keep", "L");
  // Links between members of the cut set are cut too, so c1–c2 goes along with c1–a.
  EXPECT_EQ(unlinkSets(mpg, {"a"}, {"L"}, {"c1", "c2"}), OK);
  EXPECT_EQ(linksOf(mpg, "L"), both({{"c2", "keep"}}));
}

TEST(LinkHelpersTest, CopyLinksToTargetCopiesLinksIntoSetMembers) {
  Wumbix::Mpg mpg = graphWith({"L", "a"});
  mpg.link("a", "s1", "L");
  mpg.link("a", "notInSet", "L");
  mpg.link("a", "s1", "a");  // a's own nested map is never written
  // b gets each link a has to a member of {s1} in L; a's link to notInSet is not copied, and the
  // missing layer is not created.
  EXPECT_EQ(copyLinksToTarget(mpg, {"s1"}, {"L", "a", "missing"}, "a", "b"), OK);
  EXPECT_EQ(linksOf(mpg, "L"), both({{"a", "s1"}, {"a", "notInSet"}, {"b", "s1"}}));
  EXPECT_EQ(linksOf(mpg, "a"), both({{"a", "s1"}}));
  EXPECT_FALSE(mpg.hasLayer("missing"));
}

TEST(LinkHelpersTest, CopyLinksToTargetRefusals) {
  Wumbix::Mpg mpg = graphWith({"L", "b"});
  mpg.link("a", "s1", "L");
  mpg.link("a", "s1", "b");
  const auto before = mpg.layers;
  // Passing the same doodle as source and target is refused. Listing only the layer named after
  // the target leaves nothing to copy. Neither call changes the graph.
  EXPECT_EQ(copyLinksToTarget(mpg, {"s1"}, {"L"}, "a", "a"), INCOMPATIBLE_PARAMETERS);
  EXPECT_EQ(mpg.layers, before);
  EXPECT_EQ(copyLinksToTarget(mpg, {"s1"}, {"b"}, "a", "b"), NOTHING_DONE);
  EXPECT_EQ(mpg.layers, before);
}

TEST(LinkHelpersTest, IsValidNameRejectsTheNineCharacters) {
  for (char c : std::string("<>:\"/\\|?*")) {
    // Each of the nine characters, placed inside a name, makes it invalid, while dots are allowed.
    EXPECT_FALSE(isValidName(std::string("a") + c + "b")) << c;
  }
  EXPECT_TRUE(isValidName("notes.final.txt"));
  EXPECT_TRUE(isValidName(""));
}

}  // namespace
