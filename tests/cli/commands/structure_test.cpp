// The structural editing commands: in-process on a small model over a temporary tree, and end to
// end on the built binary.
#include "cli/commands/structure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/binary_runner.h"
#include "tests/support/command_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Ids = std::unordered_set<std::string>;

const std::string PARSE5 = ": Argument parsing error 5\nTry 'help'.\nUnknown error.\n";
const std::string PARSE9 = ": Argument parsing error 9\nTry 'help'.\nUnknown error.\n";
const std::string FAILED9 = ": Failed with error 9\nUnknown error.\n";
const std::string MERGE_QUESTION =
    "You are about to merge all doodles in the selection. Continue? y/n: ";

// Standard input reads from text while it lives.
class FakeInput {
 public:
  explicit FakeInput(const std::string& text) : input_(text), old_(std::cin.rdbuf(input_.rdbuf())) {
    std::cin.clear();
  }
  ~FakeInput() {
    std::cin.rdbuf(old_);
    std::cin.clear();
  }

 private:
  std::istringstream input_;
  std::streambuf* old_;
};

// Files a.txt and b.txt hung under "origin" in "base"; the user layer "L" links a.txt-b.txt and
// a.txt-x. "L" is current and active beside "base".
class StructureTest : public testing::Test, protected CommandRunner {
 protected:
  void SetUp() override {
    session->nodeCache = initialCache();
    graph().addLayer(BASE);
    graph().addLayer(META);
    graph().addLayer("L");
    session->nodeCache["L"] = abstractRecord("L", true);
    graph().link(ORIGIN, "L", BASE);
    for (const char* id : {"a.txt", "b.txt"}) {
      dir.write(id, std::string("text of ") + id);
      session->nodeCache[id] = fileRecord(id);
      graph().link(ORIGIN, id, BASE);
    }
    session->nodeCache["x"] = abstractRecord("x");
    graph().link(ORIGIN, "x", BASE);
    graph().link("a.txt", "b.txt", "L");
    graph().link("a.txt", "x", "L");
    session->layerMask = {BASE, "L"};
    session->currentLayer = "L";
  }

  Wumbix::Mpg& graph() { return session->connectome; }

  // The model as text, to show that a refusal changed nothing.
  std::string state() {
    std::string records;
    for (const auto& [id, r] : view(session->nodeCache))
      records += id + (std::get<1>(r) ? "*" : "") + " ";
    return dump(graph()) + records;
  }
};

TEST_F(StructureTest, RemoveTakesDoodlesOutOfTheActiveLayersAndTheView) {
  display->view.addAll({"a.txt", "x"});
  Remove command;
  Outcome r = run(command, "a.txt nosuch");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "");
  // Out of "base" too, which is active; a file doodle is hung back under "origin" there.
  EXPECT_EQ(graph().neighbours("a.txt", BASE), Ids{ORIGIN});
  EXPECT_FALSE(graph().isInLayer("a.txt", "L"));
  EXPECT_FALSE(display->view.contains("a.txt"));
  EXPECT_TRUE(display->view.contains("x"));
}

TEST_F(StructureTest, RemoveOfAnAbstractDoodleForgetsItEverywhere) {
  session->layerMask = {"L"};
  graph().link(META, "x", META);
  Remove command;
  EXPECT_EQ(run(command, "x").code, OK);
  EXPECT_FALSE(session->nodeCache.count("x"));
  EXPECT_FALSE(graph().hasDoodle("x"));
}

TEST_F(StructureTest, RemoveAndPurgeWithoutAKnownIdFailWhileParsing) {
  Remove remove;
  Purge purge;
  const std::string before = state();
  for (const std::string line : {"", "nosuch", "nosuch also"}) {
    EXPECT_EQ(run(remove, line).out, "remove" + PARSE9) << line;
    EXPECT_EQ(run(purge, line).out, "purge" + PARSE9) << line;
  }
  EXPECT_EQ(state(), before);
}

TEST_F(StructureTest, PurgeOfAnActiveLayerTakesItOutOfTheMaskAndDeletesItsFile) {
  graph().addLayer("a.txt");
  session->nodeCache.at("a.txt").layer = true;
  graph().link("p", "q", "a.txt");
  session->layerMask.insert("a.txt");
  Purge command;
  Outcome r = run(command, "a.txt");
  EXPECT_EQ(r.code, OK);
  EXPECT_FALSE(session->layerMask.count("a.txt"));
  EXPECT_FALSE(graph().hasLayer("a.txt"));
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_FALSE(session->nodeCache.count("a.txt"));
}

TEST_F(StructureTest, PurgeOfASpecialDoodleChangesNothing) {
  session->layerMask.insert(BASE);
  const std::string before = state();
  Purge command;
  for (const std::string line : {"origin a.txt", "a.txt base", "meta L"}) {
    EXPECT_EQ(run(command, line).out, "purge" + FAILED9) << line;
    EXPECT_EQ(state(), before) << line;
    EXPECT_EQ(session->layerMask, (Ids{BASE, "L"})) << line;
    EXPECT_EQ(dir.read("a.txt"), "text of a.txt");
  }
}

TEST_F(StructureTest, IsolateActsOnTheSelectionAndIgnoresWords) {
  Isolate command;
  const std::string before = state();
  EXPECT_EQ(run(command, "a.txt").code, OK);
  EXPECT_EQ(state(), before);
  session->selection = {"a.txt", "x"};
  EXPECT_EQ(run(command, "b.txt").code, OK);
  EXPECT_EQ(linksOf(graph(), "L"), both({{"a.txt", "x"}}));
  // "base" is active too: the selection's links to "origin" go.
  EXPECT_FALSE(graph().isInLayer("a.txt", BASE));
}

TEST_F(StructureTest, DissolveRefusesTheDerivedLayersAndDissolvesOthers) {
  Dissolve command;
  const std::string before = state();
  EXPECT_EQ(run(command, "").code, OK);
  EXPECT_EQ(run(command, "L base").out, "dissolve" + FAILED9);
  EXPECT_EQ(run(command, "meta").out, "dissolve" + FAILED9);
  EXPECT_EQ(state(), before);
  EXPECT_EQ(run(command, "L").code, OK);
  EXPECT_FALSE(graph().hasLayer("L"));
  EXPECT_FALSE(session->nodeCache.at("L").layer);
}

TEST_F(StructureTest, MergeOfNamedTextFilesAsksNothing) {
  display->view.addAll({"a.txt", "b.txt"});
  Merge command;
  Outcome r = run(command, "N a.txt b.txt nosuch");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "");
  const std::string text = dir.read("N");
  EXPECT_TRUE(text == "\n\ntext of a.txt\n\ntext of b.txt\n\n" ||
              text == "\n\ntext of b.txt\n\ntext of a.txt\n\n")
      << text;
  EXPECT_FALSE(dir.exists("a.txt"));
  EXPECT_FALSE(dir.exists("b.txt"));
  EXPECT_TRUE(session->nodeCache.at("N").abstract);
  EXPECT_TRUE(display->view.contains("N"));
  EXPECT_FALSE(display->view.contains("a.txt"));
  EXPECT_EQ(graph().neighbours("N", "L"), Ids{"x"});
}

TEST_F(StructureTest, MergeAsksAboutTheSelectionAndTakesOnlyAnExactY) {
  struct Case {
    std::string input;
    bool merges;
  };
  const Case cases[] = {{"y\n", true},    {"\n\n  y rest\n", true}, {"Y\n", false},
                        {"yes\n", false}, {"n\n", false},           {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    SetUp();
    dir.write("a.txt", "text of a.txt");
    dir.write("b.txt", "text of b.txt");
    session->selection = {"a.txt", "b.txt"};
    Merge command;
    FakeInput input(c.input);
    Outcome r = run(command, "N nosuch");
    EXPECT_EQ(r.out, MERGE_QUESTION + (c.merges ? "" : "merge" + PARSE9));
    EXPECT_EQ(dir.exists("a.txt"), !c.merges);
    EXPECT_EQ(dir.exists("N"), c.merges);
    if (c.merges) fs::remove(dir / "N");
  }
}

TEST_F(StructureTest, MergeRefusalsKeepBothTexts) {
  dir.mkdir("folder");
  struct Case {
    std::string line;
    std::string out;
  };
  const Case cases[] = {
      {"merge", "merge" + PARSE9},
      {"a.txt a.txt b.txt", "merge: Failed with error 7\nUnknown error.\n"},
      {"folder a.txt b.txt", "merge: Failed with error 7\nUnknown error.\n"},
      {"N a.txt origin", "merge: Failed with error 7\nUnknown error.\n"},
      {"../N a.txt b.txt", "Invalid name: \"../N\"\nmerge: Failed with error 7\nUnknown error.\n"},
  };
  const std::string before = state();
  Merge command;
  for (const auto& c : cases) {
    // The first word is the command's own; the runner hands the rest.
    const std::string rest = c.line == "merge" ? "" : c.line;
    EXPECT_EQ(run(command, rest).out, c.out) << c.line;
    EXPECT_EQ(state(), before) << c.line;
    EXPECT_EQ(dir.read("a.txt"), "text of a.txt") << c.line;
    EXPECT_EQ(dir.read("b.txt"), "text of b.txt") << c.line;
  }
}

TEST_F(StructureTest, ProjectNeedsASelectionAndAnnouncesANewLayerOnce) {
  Project command;
  EXPECT_EQ(run(command, "").out, "project" + PARSE5);
  Outcome none = run(command, "P");
  EXPECT_EQ(none.out, "selection required\nproject: Failed with error 5\nUnknown error.\n");
  EXPECT_FALSE(graph().hasLayer("P"));
  session->selection = {"a.txt", "b.txt"};
  EXPECT_EQ(run(command, "P").out, "P is now a layer\n");
  EXPECT_EQ(run(command, "P").out, "");
  EXPECT_EQ(linksOf(graph(), "P"), both({{"a.txt", "b.txt"}}));
  EXPECT_EQ(linksOf(graph(), "L"), both({{"a.txt", "b.txt"}, {"a.txt", "x"}}));
  EXPECT_TRUE(session->layerMask.count("P"));
  EXPECT_EQ(run(command, "../node-cache").out,
            "Invalid name: \"../node-cache\"\nproject: Failed with error 7\nUnknown error.\n");
}

TEST_F(StructureTest, FlattenMovesTheSelectionsLinksIntoTheTarget) {
  Flatten command;
  EXPECT_EQ(run(command, "").out, "flatten" + PARSE9);
  EXPECT_EQ(run(command, "F").out, "flatten" + FAILED9);
  EXPECT_FALSE(graph().hasLayer("F"));
  session->selection = {"a.txt", "b.txt"};
  EXPECT_EQ(run(command, "F").out, "Created layer: F\n");
  EXPECT_EQ(linksOf(graph(), "F"), both({{"a.txt", "b.txt"}}));
  EXPECT_EQ(linksOf(graph(), "L"), both({{"a.txt", "x"}}));
  EXPECT_TRUE(session->layerMask.count("F"));
}

TEST_F(StructureTest, ReplaceReadsExactlyTwoWordsOfWhichTheFirstIsKnown) {
  struct Case {
    std::string line;
    std::string out;
  };
  const Case cases[] = {
      {"a.txt b.txt x", "replace: Argument parsing error 7\nTry 'help'.\nUnknown error.\n"},
      {"a.txt b.txt  ", "replace: Argument parsing error 7\nTry 'help'.\nUnknown error.\n"},
      {"a.txt", "replace" + PARSE5},
      {"nosuch b.txt", "replace: Argument parsing error 2\nTry 'help'.\nDoodle not found.\n"},
      {"a.txt a.txt", "replace: Failed with error 6\nIncompatible parameters.\n"},
      {"a.txt L", "replace: Failed with error 10\nUnknown error.\n"},
      {"a.txt ../x", "Invalid name: \"../x\"\nreplace: Failed with error 7\nUnknown error.\n"},
  };
  const std::string before = state();
  Replace command;
  for (const auto& c : cases) {
    EXPECT_EQ(run(command, c.line).out, c.out) << c.line;
    EXPECT_EQ(state(), before) << c.line;
  }
}

TEST_F(StructureTest, ReplaceHandsTheLinksInViewToTheNewDoodle) {
  display->view.addAll({"a.txt", "b.txt"});
  Replace command;
  Outcome r = run(command, "a.txt ideas ");
  EXPECT_EQ(r.code, OK);
  EXPECT_EQ(r.out, "");
  // a.txt was a file doodle handing over to a new abstract one: its file takes the new name.
  EXPECT_EQ(dir.read("ideas"), "text of a.txt");
  EXPECT_FALSE(session->nodeCache.count("a.txt"));
  EXPECT_EQ(linksOf(graph(), "L"), both({{"ideas", "b.txt"}, {"ideas", "x"}}));
  EXPECT_TRUE(display->view.contains("ideas"));
  EXPECT_TRUE(display->redrawPending);
}

TEST_F(StructureTest, ReplaceReportsARefusedRename) {
  dir.write("ideas", "in the way");
  Replace command;
  Outcome r = run(command, "a.txt ideas");
  EXPECT_EQ(r.out, "Error: could not rename the file: File exists\nreplace" + FAILED9);
  EXPECT_EQ(dir.read("ideas"), "in the way");
  EXPECT_EQ(dir.read("a.txt"), "text of a.txt");
  EXPECT_TRUE(session->nodeCache.count("a.txt"));
}

TEST_F(StructureTest, StarLinksEachLinesOthersToItsCentreOnly) {
  Star command;
  EXPECT_EQ(run(command, "c x y").code, OK);
  EXPECT_EQ(run(command, "d z").code, OK);
  EXPECT_EQ(linksOf(graph(), "L"),
            both({{"a.txt", "b.txt"}, {"a.txt", "x"}, {"c", "x"}, {"c", "y"}, {"d", "z"}}));
  EXPECT_EQ(display->view.shownSet(), (Ids{ORIGIN, "x", "y", "z"}));
  EXPECT_EQ(run(command, "lonely").code, OK);
  EXPECT_TRUE(session->nodeCache.at("lonely").abstract);
  EXPECT_FALSE(graph().hasDoodle("lonely"));
}

TEST_F(StructureTest, ChainLinksTheWordsInLineOrder) {
  Chain command;
  EXPECT_EQ(run(command, "p q r").code, OK);
  EXPECT_EQ(linksOf(graph(), "L"),
            both({{"a.txt", "b.txt"}, {"a.txt", "x"}, {"p", "q"}, {"q", "r"}}));
  EXPECT_EQ(display->view.shownSet(), (Ids{ORIGIN, "p", "q", "r"}));
  EXPECT_EQ(run(command, "").code, OK);
  EXPECT_TRUE(display->redrawPending);
}

TEST_F(StructureTest, StarAndChainRefuseBadNamesAndMissingLayers) {
  Star star;
  Chain chain;
  const std::string before = state();
  EXPECT_EQ(run(star, "").out, "star" + PARSE9);
  EXPECT_EQ(run(star, "c ../x").out,
            "Invalid name: \"../x\"\nstar: Failed with error 7\nUnknown error.\n");
  EXPECT_EQ(run(chain, "p a/b").out,
            "Invalid name: \"a/b\"\nchain: Failed with error 7\nUnknown error.\n");
  session->currentLayer = "gone";
  EXPECT_EQ(run(star, "c x").out, "star: Failed with error 3\nUnknown error.\n");
  EXPECT_EQ(run(chain, "p q").out, "chain: Failed with error 3\nUnknown error.\n");
  EXPECT_EQ(state(), before);
}

TEST_F(StructureTest, PlaceholdersRefuseEveryUseWhileParsing) {
  std::vector<std::unique_ptr<Command>> commands;
  commands.push_back(std::make_unique<Transfer>());
  commands.push_back(std::make_unique<SwapLinks>());
  commands.push_back(std::make_unique<SwapName>());
  commands.push_back(std::make_unique<SwapFile>());
  commands.push_back(std::make_unique<Pluck>());
  commands.push_back(std::make_unique<Restar>());
  commands.push_back(std::make_unique<Rechain>());
  commands.push_back(std::make_unique<Substar>());
  commands.push_back(std::make_unique<Subchain>());
  commands.push_back(std::make_unique<Clone>());
  const std::string before = state();
  for (const auto& command : commands) {
    Outcome r = run(*command, "a.txt b.txt");
    EXPECT_EQ(r.code, NOT_IMPLEMENTED);
    EXPECT_EQ(r.out,
              command->name() + ": Argument parsing error 8\nTry 'help'.\nNot implemented.\n");
  }
  EXPECT_EQ(state(), before);
}

// End to end: the words and aliases reach their commands through the registry.
class StructureBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    tree.write("a.txt", "a");
    ASSERT_EQ(runWumbix(tree.path(), {"init"}).status, 0);
  }

  TempDir tree;
};

TEST_F(StructureBinaryTest, WordsAndAliasesPrintTheCommandsOwnWord) {
  const std::string notImplemented = ": Argument parsing error 8\nTry 'help'.\nNot implemented.\n";
  struct Case {
    std::string line;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"transfer a.txt", "transfer" + notImplemented},
      {"swaplinks", "swap-links" + notImplemented},
      {"swap-name", "swap-name" + notImplemented},
      {"swapfile x", "swap-file" + notImplemented},
      {"pluck", "pluck" + notImplemented},
      {"restar", "restar" + notImplemented},
      {"rc", "rechain" + notImplemented},
      {"rh", "rechain" + notImplemented},
      {"substar", "substar" + notImplemented},
      {"subchain", "subchain" + notImplemented},
      {"clone", "clone" + notImplemented},
      {"sprout", "star" + PARSE9},
      {"spt", "star" + PARSE9},
      {"rm", "remove" + PARSE9},
      {"replace a.txt", "replace" + PARSE5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunResult r = runWumbix(tree.path(), {}, MARKER + c.line + "\n" + QUIT_WITHOUT_SAVING);
    EXPECT_EQ(afterMarker(r.out), c.out + QUIT_QUESTION);
    EXPECT_EQ(r.status, 0);
  }
}

TEST_F(StructureBinaryTest, TheMergeQuestionTakesNoAnswerFromTheEndOfInput) {
  RunResult r = runWumbix(tree.path(), {}, MARKER + "merge N nosuch\n");
  // The quit at the end of input takes the empty answer too, which saves.
  EXPECT_EQ(afterMarker(r.out), MERGE_QUESTION + "merge" + PARSE9 + QUIT_QUESTION + SAVED);
  EXPECT_EQ(tree.read("a.txt"), "a");
}

TEST_F(StructureBinaryTest, MergeOfTheSelectionAfterAYesWritesTheTextsAndDeletesTheSources) {
  tree.write("b.md", "b");
  RunResult r = runWumbix(tree.path(), {}, "refresh\nselect a.txt b.md\nmerge N\ny\nsave\nq\nn\n");
  EXPECT_NE(r.out.find(MERGE_QUESTION), std::string::npos);
  EXPECT_EQ(r.out.find("merge: "), std::string::npos) << r.out;
  EXPECT_THAT(tree.read("N"), testing::AnyOf("\n\na\n\nb\n\n", "\n\nb\n\na\n\n"));
  EXPECT_FALSE(tree.exists("a.txt"));
  EXPECT_FALSE(tree.exists("b.md"));
  // The saved node cache knows N and has forgotten the sources.
  const std::string cache = tree.read(".wumbix/node-cache");
  EXPECT_EQ(cache.find("a.txt"), std::string::npos);
  EXPECT_NE(cache.find("N"), std::string::npos);
}

}  // namespace
