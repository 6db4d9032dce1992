/*
 * Tests line completion: the first word completes to registered command names and later words to
 * node-cache ids, and contextLen reports how long the word being completed is. The fixture swaps a
 * registry of four Named commands in for the global one in SetUp and swaps it back in TearDown, so
 * other tests see the real registry again. The fourth argument turns smart case on: an
 * all-lowercase prefix then matches any case, while a capital letter makes the match exact.
 * matchesPrefix, the comparison underneath, is tested on its own at the end.
 */
#include "cli/complete_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/commands/registry.h"
#include "tests/support/graph_fixtures.h"

namespace {

// A command that only has a word and aliases.
class Named : public Command {
 public:
  Named(std::string word, std::vector<std::string> aliases)
      : word_(std::move(word)), aliases_(std::move(aliases)) {}
  std::string name() const override { return word_; }
  std::vector<std::string> aliases() const override { return aliases_; }

 private:
  std::string word_;
  std::vector<std::string> aliases_;
};

// Puts a registry of four commands in place of the real one while the test runs.
class CompleteLineTest : public testing::Test {
 protected:
  void SetUp() override {
    // After the swap the registry is empty, so only the four commands pushed below can be offered.
    std::swap(saved, commandRegistry);
    commandRegistry.push_back(std::make_unique<Named>("list", std::vector<std::string>{}));
    commandRegistry.push_back(std::make_unique<Named>("new", std::vector<std::string>{"lie"}));
    commandRegistry.push_back(std::make_unique<Named>("Lint", std::vector<std::string>{}));
    commandRegistry.push_back(std::make_unique<Named>("link", std::vector<std::string>{"ln"}));
    // The ids pair case variants (foo/Fog, äpfel/Äpfel), a prefix of another id (fo/foo), and a
    // leading backslash.
    for (const char* id : {"foo", "Fog", "fo", "bar", "äpfel", "Äpfel", "\\fox"}) {
      session.nodeCache[id] = abstractRecord(id);
    }
  }
  void TearDown() override { std::swap(saved, commandRegistry); }

  // Holds the real registry between SetUp and TearDown.
  CommandRegistry saved;
  ReplSession session{"/nowhere"};
};

// Keeps only the texts, so the cases compare plain strings in order.
std::vector<std::string> texts(const std::vector<LineEditor::Completion>& completions) {
  std::vector<std::string> out;
  for (const auto& c : completions) out.push_back(c.text);
  return out;
}

TEST_F(CompleteLineTest, FirstWordGivesCommandNamesInRegistryOrder) {
  struct Case {
    std::string context;
    std::vector<std::string> completions;
    int contextLen;
  };
  const std::vector<Case> cases = {
      {"li", {"list", "Lint", "link"}, 2},
      {"Li", {"Lint"}, 2},
      {"LI", {}, 2},
      {"", {"list", "new", "Lint", "link"}, 0},
      // Aliases are never offered.
      {"ln", {}, 2},
      // A backslash at the start joins the word, which then matches nothing.
      {"\\li", {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    // Starting at -1 makes a call that never sets contextLen fail the check.
    int contextLen = -1;
    EXPECT_EQ(texts(completeLine(c.context, contextLen, session, true)), c.completions);
    EXPECT_EQ(contextLen, c.contextLen);
  }
}

TEST_F(CompleteLineTest, LaterWordsGiveNodeCacheIds) {
  using Ids = std::set<std::string>;
  struct Case {
    std::string context;
    Ids completions;
    int contextLen;
  };
  // A later word starts after a blank, "=" or "/", but not after ",": "link foo,b" completes the
  // 5-character "foo,b" and finds nothing. contextLen counts characters, not bytes, so "ä" gives
  // 1.
  const std::vector<Case> cases = {
      {"link fo", {"foo", "Fog", "fo"}, 2},
      {"link Fo", {"Fog"}, 2},
      {"link ", {"foo", "Fog", "fo", "bar", "äpfel", "Äpfel", "\\fox"}, 0},
      {"li", {"list", "Lint", "link"}, 2},
      {"link x=fo", {"foo", "Fog", "fo"}, 2},
      {"link a/fo", {"foo", "Fog", "fo"}, 2},
      {"link a/b", {"bar"}, 1},
      {"link foo,b", {}, 5},
      // Only ASCII letters fold, so "Ä" stays apart from "ä"; each letter counts once.
      {"link ä", {"äpfel"}, 1},
      {"link äp", {"äpfel"}, 2},
      {"link \xF0\x9F\x98\x80", {}, 1},
      {"link \\fo", {"\\fox"}, 3},
      {"link \\", {"\\fox"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.context);
    int contextLen = -1;
    auto got = texts(completeLine(c.context, contextLen, session, true));
    EXPECT_EQ(Ids(got.begin(), got.end()), c.completions);
    // The set ignores order and repeats, so the size check is what catches an id offered twice.
    EXPECT_EQ(got.size(), c.completions.size());
    EXPECT_EQ(contextLen, c.contextLen);
  }
}

// With smart case off, "li" no longer reaches "Lint".
TEST_F(CompleteLineTest, WithoutSmartCaseEveryPrefixMatchesExactly) {
  int contextLen = 0;
  EXPECT_EQ(texts(completeLine("li", contextLen, session, false)),
            (std::vector<std::string>{"list", "link"}));
}

TEST(MatchesPrefixTest, ComparesTheFirstLengthBytes) {
  struct Case {
    std::string candidate;
    std::string prefix;
    int length;
    bool ignoreCase;
    bool match;
  };
  // A length of 0 or less matches anything, and a length past the end of the prefix fails, as
  // "link"/"li" at 3 shows. "äp" is 3 bytes, so length 3 covers it whole.
  const std::vector<Case> cases = {
      {"link", "li", 2, false, true},     {"link", "LI", 2, false, false},
      {"link", "LI", 2, true, true},      {"Link", "li", 2, true, true},
      {"link", "lo", 1, false, true},     {"li", "link", 3, false, false},
      {"link", "li", 3, false, false},    {"", "", 0, false, true},
      {"abc", "xyz", 0, false, true},     {"abc", "xyz", -1, false, true},
      {"Äpfel", "äpfel", 5, true, false}, {"äpfel", "äp", 3, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.candidate + " / " + c.prefix + " / " + std::to_string(c.length));
    EXPECT_EQ(matchesPrefix(c.candidate, c.prefix, c.length, c.ignoreCase), c.match);
  }
}

}  // namespace
