/*
 * Tests View, which keeps shown ids as entries in a map ordered byte by byte, plus three flags for
 * ORIGIN, BASE and META. add, addAll and addAllByPointer give each id an entry and set the flag of
 * a special id. An id that already has an entry keeps it unchanged, and a new entry starts at
 * depth -1. removeAll drops the entry of an ordinary id, but for a special id it clears only the
 * flag. contains and shownSet count an id as shown if it has an entry or its flag is set.
 */
#include "cli/view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/types.h"

namespace {

using ::testing::UnorderedElementsAre;

TEST(ViewTest, AddingASpecialDoodleSetsItsFlagAndGivesItAnEntry) {
  struct Case {
    std::string id;
    bool origin, base, meta;
  };
  for (const auto& c : {Case{ORIGIN, true, false, false}, Case{BASE, false, true, false},
                        Case{META, false, false, true}, Case{"notes", false, false, false}}) {
    SCOPED_TRACE(c.id);
    View view;
    view.add(c.id);
    EXPECT_EQ(view.showOrigin, c.origin);
    EXPECT_EQ(view.showBase, c.base);
    EXPECT_EQ(view.showMeta, c.meta);
    // A special id gets an entry as well as its flag, so each of the four cases expects exactly
    // one entry.
    EXPECT_EQ(view.entries.count(c.id), 1u);
  }
}

TEST(ViewTest, AddingAnIdInViewKeepsItsEntry) {
  View view;
  view.add("a");
  view.entries["a"].depth = 1;
  view.entries["a"].layer = "L";
  // Adding "a" again must not reset its depth or layer, while the new "b" starts at depth -1.
  view.addAll({"a", "b"});
  EXPECT_EQ(view.entries["a"].depth, 1);
  EXPECT_EQ(view.entries["a"].layer, "L");
  EXPECT_EQ(view.entries["b"].depth, -1);
}

TEST(ViewTest, RemovingASpecialDoodleClearsOnlyItsFlag) {
  View view;
  view.addAll({ORIGIN, BASE, META, "a", "b"});
  view.removeAll({ORIGIN, BASE, META, "a"});
  EXPECT_FALSE(view.showOrigin || view.showBase || view.showMeta);
  // There are four entries: the three special ids, whose entries removeAll keeps, and "b".
  EXPECT_EQ(view.entries.size(), 4u);
  EXPECT_EQ(view.entries.count("a"), 0u);
  // These hold although every flag was cleared, because contains also looks at the entries.
  for (const auto& id : {ORIGIN, BASE, META}) EXPECT_TRUE(view.contains(id)) << id;
  EXPECT_FALSE(view.contains("a"));
  EXPECT_THAT(view.shownSet(), UnorderedElementsAre(ORIGIN, BASE, META, "b"));
}

TEST(ViewTest, FlagsAloneShowTheSpecialDoodles) {
  View view;
  view.showBase = true;
  view.showMeta = true;
  // No entry exists here, so only the flags can make these true.
  EXPECT_TRUE(view.contains(BASE));
  EXPECT_TRUE(view.contains(META));
  EXPECT_FALSE(view.contains(ORIGIN));
  EXPECT_THAT(view.shownSet(), UnorderedElementsAre(BASE, META));
}

TEST(ViewTest, ClearEmptiesTheViewButKeepsTheLayerColours) {
  View view;
  view.addAll({ORIGIN, BASE, META, "a"});
  view.layerColors["L"] = COLOR_GREY;
  view.clear();
  EXPECT_FALSE(view.showOrigin || view.showBase || view.showMeta);
  EXPECT_TRUE(view.entries.empty());
  EXPECT_TRUE(view.shownSet().empty());
  // clear leaves layerColors alone, so a colour set earlier is still there afterwards.
  EXPECT_EQ(view.layerColors.count("L"), 1u);
}

TEST(ViewTest, EntriesAreOrderedByteWise) {
  View view;
  view.addAll({"b", "B", "a", "\xc3\xa9", "_"});
  std::string order;
  for (const auto& [id, entry] : view.entries) order += id + ",";
  // Bytes compare as unsigned: 'B' 0x42 < '_' 0x5f < 'a' 0x61 < 'b' 0x62 < 0xc3. A signed
  // comparison would put the two-byte id first.
  EXPECT_EQ(order, "B,_,a,b,\xc3\xa9,");
}

TEST(ViewTest, AddingManyKeepsByteWiseOrderWhereIdsShareTheirFirstBytes) {
  // Ids alike in their first eight bytes, prefixes of each other, shorter than eight bytes, with
  // bytes above 0x7f and a NUL among those eight.
  const std::vector<std::string> ids = {"abcdefgh",
                                        "abcdefghi",
                                        "abcdefgg",
                                        "abcdefgh\x01",
                                        "abc",
                                        "abc\xff",
                                        "abcdefg",
                                        "\xc3\xa9t\xc3\xa9",
                                        "\xc3\xa9",
                                        std::string("ab\0c", 4),
                                        std::string("ab\0", 3),
                                        "ab",
                                        "abcdefghZZZZ",
                                        "abcdefghA"};
  View view;
  // One id already has an entry and also appears in ids, so the merge must not duplicate it. "abd"
  // must end up among the ids beginning "abc".
  view.add("abcdefgh\x01");
  view.add("abd");
  std::vector<const std::string*> pointers;
  for (const auto& id : ids) pointers.push_back(&id);
  view.addAllByPointer(pointers);
  // std::set both removes duplicates and orders strings by unsigned bytes, which gives the order
  // the entries must match.
  std::set<std::string> expected(ids.begin(), ids.end());
  expected.insert("abd");
  std::vector<std::string> entries;
  for (const auto& [id, entry] : view.entries) entries.push_back(id);
  EXPECT_EQ(entries, std::vector<std::string>(expected.begin(), expected.end()));
}

}  // namespace

TEST(ViewTest, AddingManyMergesThemAmongTheEntriesThereAndKeepsThoseUnchanged) {
  View view;
  for (const char* id : {"b", "d", "z"}) view.add(id);
  view.entries["d"].depth = 3;
  // The duplicate "a" and the existing "d" each leave one entry, and "d" keeps its depth of 3.
  const std::string ids[] = {"e", "a", "d", "c", META, "zz", ORIGIN, "a"};
  std::vector<const std::string*> pointers;
  for (const auto& id : ids) pointers.push_back(&id);
  view.addAllByPointer(pointers);
  std::vector<std::string> entries;
  for (const auto& [id, entry] : view.entries) entries.push_back(id);
  EXPECT_EQ(entries, (std::vector<std::string>{"a", "b", "c", "d", "e", META, ORIGIN, "z", "zz"}));
  EXPECT_EQ(view.entries.at("d").depth, 3);
  EXPECT_TRUE(view.showOrigin);
  EXPECT_TRUE(view.showMeta);
  // BASE is not among the added ids, so its flag stays false.
  EXPECT_FALSE(view.showBase);
}
