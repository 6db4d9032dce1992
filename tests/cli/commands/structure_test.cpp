// The structural editing commands: in-process on a small model over a temporary tree, and end to
// end on the built binary.
#include "cli/commands/structure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/support/binary_runner.h"
#include "tests/support/command_runner.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/plain_input.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Ids = std::unordered_set<std::string>;

// These are the tails of the error texts, each appended to the command's own word, as in "remove"
// + PARSE9.
const std::string PARSE5 = ": Argument parsing error 5\nTry 'help'.\nUnknown error.\n";
const std::string PARSE9 = ": Argument parsing error 9\nTry 'help'.\nUnknown error.\n";
const std::string FAILED9 = ": Failed with error 9\nUnknown error.\n";
// Merge prints this when it falls back to the selection because no word names a known source.
const std::string MERGE_QUESTION =
    "You are about to merge all doodles in the selection. Continue? y/n: ";

// Files a.txt and b.txt hung under "origin" in "base"; the user layer "L" links a.txt-b.txt and
// a.txt-x. "L" is current and active beside "base". The state directory exists, empty.
class StructureTest : public testing::Test, protected CommandRunner {
 protected:
  // Each file gets its text on disk, a file record and a link to origin in base. The abstract
  // doodle x and the layer L get records only.
  void SetUp() override {
    dir.mkdir(".wumbix");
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

  // This is short for the session's connectome, which every check reads and changes.
  Wumbix::Mpg& graph() { return session->connectome; }

  // The model as text, to show that a refusal changed nothing.
  std::string state() {
    // Each cache entry is listed with a star when its record's second field is true. Joined with
    // the dump of the graph, this gives one string, so a before and after comparison covers both.
    std::string records;
    for (const auto& [id, r] : view(session->nodeCache))
      records += id + (std::get<1>(r) ? "*" : "") + " ";
    return dump(graph()) + records;
  }
};

TEST_F(StructureTest, RemoveTakesDoodlesOutOfTheActiveLayersAndTheView) {
  display->view.addAll({"a.txt", "x"});
  Remove command;
  // The unknown word is skipped and the run still succeeds. a.txt keeps only origin in base,
  // leaves L and the view, while x stays in view.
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
  // Only L is active, and x is also linked in meta, which is outside the mask. The checks show
  // that an abstract doodle leaves the cache and the whole graph anyway.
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
  // An empty line, and lines with no known id, fail while parsing with error 9. The comparison
  // after the loop shows that no run changed the model.
  for (const std::string line : {"", "nosuch", "nosuch also"}) {
    EXPECT_EQ(run(remove, line).out, "remove" + PARSE9) << line;
    EXPECT_EQ(run(purge, line).out, "purge" + PARSE9) << line;
  }
  EXPECT_EQ(state(), before);
}

TEST_F(StructureTest, PurgeOfAnActiveLayerTakesItOutOfTheMaskAndDeletesItsFile) {
  // a.txt is also made a layer holding a p–q link and put in the mask. Purging it must take it out
  // of the mask, the graph's layers, the disk and the cache.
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

TEST_F(StructureTest, PurgeRefusalsSayWhyAndChangeNothing) {
  dir.write("docs/inner.txt", "inner");
  session->nodeCache["docs"] = fileRecord("docs", true);
  graph().link(ORIGIN, "docs", BASE);
  TempDir outside;
  outside.write("far.txt", "far");
  fs::create_directory_symlink(outside.path(), dir / "linked");
  session->nodeCache["far.txt"] = fileRecord("linked/far.txt");
  graph().link(ORIGIN, "far.txt", BASE);
  // base is already in the mask, so this insert leaves it at {base, "L"}, the value each case
  // checks.
  session->layerMask.insert(BASE);
  struct Case {
    std::string line;
    std::string error;
  };
  // The refused id comes first in each line and a.txt or L after it. Since a.txt and L survive, a
  // refusal of one id stops the whole line before anything is removed.
  const Case cases[] = {
      {"origin a.txt", "\"origin\": Operation not permitted"},
      {"a.txt base", "\"base\": Operation not permitted"},
      {"meta L", "\"meta\": Operation not permitted"},
      {"docs a.txt", "\"docs\": Directory not empty"},
      {"far.txt a.txt", "\"linked/far.txt\": a directory on its path is a symbolic link"},
  };
  const std::string before = state();
  // The snapshot of the tree, the symlink included, is taken once and compared after each case.
  const auto entries = entriesBelow(dir.path());
  Purge command;
  for (const auto& c : cases) {
    EXPECT_EQ(run(command, c.line).out, "Error: could not purge " + c.error + "\npurge" + FAILED9)
        << c.line;
    EXPECT_EQ(state(), before) << c.line;
    EXPECT_EQ(session->layerMask, (Ids{BASE, "L"})) << c.line;
    EXPECT_EQ(entriesBelow(dir.path()), entries) << c.line;
    // The file behind the symlinked directory keeps its text, so no refusal followed the link.
    EXPECT_EQ(outside.read("far.txt"), "far") << c.line;
  }
}

TEST_F(StructureTest, IsolateActsOnTheSelectionAndIgnoresWords) {
  Isolate command;
  const std::string before = state();
  // With an empty selection the word is ignored and nothing changes. With {a.txt, x}, only the
  // link inside the selection is kept in L, and a.txt–b.txt goes.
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
  // An empty line succeeds with no change. "L base" fails as a whole, although L alone can be
  // dissolved. The record of L stays in the cache but is no longer marked as a layer.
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
  // The unknown word is skipped. Each text is framed by blank lines, in either order. N replaces
  // a.txt in view and takes its L link to x, while the a.txt–b.txt link between merged sources
  // vanishes.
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
  // Only a line whose first word is exactly "y" merges. Blank lines before it are skipped and
  // words after it ignored. "Y", "yes", "n" and end of input all end in parse error 9.
  const Case cases[] = {{"y\n", true},    {"\n\n  y rest\n", true}, {"Y\n", false},
                        {"yes\n", false}, {"n\n", false},           {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    // SetUp runs again for each case, and both files are rewritten, because a merging case deleted
    // them.
    SetUp();
    dir.write("a.txt", "text of a.txt");
    dir.write("b.txt", "text of b.txt");
    session->selection = {"a.txt", "b.txt"};
    Merge command;
    PlainInput input(c.input);
    // "nosuch" names no known source, so Merge asks about the selection and reads the answer from
    // the input set up above.
    Outcome r = run(command, "N nosuch");
    EXPECT_EQ(r.out, MERGE_QUESTION + (c.merges ? "" : "merge" + PARSE9));
    EXPECT_EQ(dir.exists("a.txt"), !c.merges);
    EXPECT_EQ(dir.exists("N"), c.merges);
    // This removes the merged file, so the next case's check that N is absent means something.
    if (c.merges) fs::remove(dir / "N");
  }
}

TEST_F(StructureTest, MergeRefusalsSayWhyAndKeepBothTexts) {
  dir.mkdir("folder");
  dir.write("pic.pdf", "picture");
  session->nodeCache["pic.pdf"] = fileRecord("pic.pdf");
  graph().link(ORIGIN, "pic.pdf", BASE);
  TempDir outside;
  outside.write("far.md", "far");
  fs::create_directory_symlink(outside.path(), dir / "linked");
  session->nodeCache["far.md"] = fileRecord("linked/far.md");
  graph().link(ORIGIN, "far.md", BASE);
  const std::string failed7 = "merge: Failed with error 7\nUnknown error.\n";
  struct Case {
    std::string line;
    std::string out;
  };
  // A bad target fails with error 7: one of the sources, a directory, origin or an escaping name.
  // A bad source fails with 7 for origin and with 9 for a wrong suffix or a symlinked path. No
  // case touches the model, the tree or the view.
  const Case cases[] = {
      {"merge", "merge" + PARSE9},
      {"a.txt a.txt b.txt",
       "Error: could not merge into \"a.txt\": it is one of the doodles merged\n" + failed7},
      {"folder a.txt b.txt", "Error: could not merge into \"folder\": Is a directory\n" + failed7},
      {"origin a.txt",
       "Error: could not merge into \"origin\": Operation not permitted\n" + failed7},
      {"N a.txt origin", "Error: could not merge \"origin\": Operation not permitted\n" + failed7},
      {"N a.txt pic.pdf",
       "Error: could not merge \"pic.pdf\": only files named *.md, *.txt or *. are merged\nmerge" +
           FAILED9},
      {"N a.txt far.md",
       "Error: could not merge \"linked/far.md\": a directory on its path is a symbolic "
       "link\nmerge" +
           FAILED9},
      {"../N a.txt b.txt", "Invalid name: \"../N\"\n" + failed7},
  };
  const std::string before = state();
  const auto entries = entriesBelow(dir.path());
  display->view.addAll({"a.txt", "b.txt"});
  Merge command;
  for (const auto& c : cases) {
    // The first word is the command's own; the runner hands the rest.
    const std::string rest = c.line == "merge" ? "" : c.line;
    EXPECT_EQ(run(command, rest).out, c.out) << c.line;
    EXPECT_EQ(state(), before) << c.line;
    EXPECT_EQ(entriesBelow(dir.path()), entries) << c.line;
    EXPECT_EQ(dir.read("a.txt"), "text of a.txt") << c.line;
    EXPECT_EQ(dir.read("b.txt"), "text of b.txt") << c.line;
    EXPECT_EQ(outside.read("far.md"), "far") << c.line;
    EXPECT_TRUE(display->view.contains("a.txt")) << c.line;
  }
}

TEST_F(StructureTest, ProjectNeedsASelectionAndAnnouncesANewLayerOnce) {
  Project command;
  // An empty line fails parsing with 5, and "P" without a selection fails with 5 and makes no
  // layer. With a selection, only the first run announces P. L keeps the copied link, P joins the
  // mask, and an escaping name fails with 7.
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
  // Without a selection, flatten fails with 9 and creates nothing. With one, the a.txt–b.txt link
  // leaves L for F, while a.txt–x, which leaves the selection, stays in L.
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
  // A third word fails with 7, and so do two trailing blanks, since they make an empty third word.
  // One word fails with 5 and an unknown first word with 2. The same id twice fails with 6, an
  // existing doodle as the new name with 10, and an escaping name with 7.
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
  // A single trailing blank makes no extra word, so this line is accepted. a.txt's links in L pass
  // to "ideas", its file takes the new name, and its record leaves the cache.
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
  // An existing file of the new name blocks the rename. Both files keep their texts, and a.txt
  // keeps its record.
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
  // Each line links its first word to each other word, with no links among the others. The view
  // gains the others but not the centres. A lone word gets an abstract record but no place in the
  // graph.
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
  // Only neighbours in the line are linked, so p–r is never linked. An empty line still succeeds
  // and asks for a redraw.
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
  // With a current layer missing from the graph, both commands fail with 3. The earlier name
  // refusals hit words in any position, and the model ends as it began.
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
  // Each placeholder is refused while parsing with code 8, under the word that name() returns.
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
  // The aliases reach their commands: "swaplinks" reaches swap-links, "rc" and "rh" reach rechain,
  // "sprout" and "spt" reach star, and "rm" reaches remove. Each line fails, so no frame comes
  // between the marker and the quit question.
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
  // The input ends after the merge line, so the question gets no answer and the merge is refused.
  // The file a.txt keeps its text.
  RunResult r = runWumbix(tree.path(), {}, MARKER + "merge N nosuch\n");
  // The quit at the end of input takes the empty answer too, which saves.
  EXPECT_EQ(afterMarker(r.out), MERGE_QUESTION + "merge" + PARSE9 + QUIT_QUESTION + SAVED);
  EXPECT_EQ(tree.read("a.txt"), "a");
}

TEST_F(StructureBinaryTest, MergeOfTheSelectionAfterAYesWritesTheTextsAndDeletesTheSources) {
  tree.write("b.md", "b");
  // The refresh picks up b.md before it is selected. After "y" the merge runs, and the save writes
  // the node cache that is read below. The final "n" declines the quit's own question.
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

// A kill between the write of the merged text and its rename leaves the hidden file noted.
TEST_F(StructureBinaryTest, TheStartClearsWhatAKilledMergeLeft) {
  // Only the hidden file listed in the state directory's note is removed at start, along with the
  // note. A file with a similar name that is not listed keeps its text.
  tree.write("notes/.m.md.wumbix-merge", "\n\na\n\n");
  tree.write(".wumbix/merge-temp", "notes/.m.md.wumbix-merge\n");
  tree.write(".mine.wumbix-merge", "a user's own");
  RunResult r = runWumbix(tree.path(), {}, QUIT_WITHOUT_SAVING);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(tree.exists("notes/.m.md.wumbix-merge"));
  EXPECT_FALSE(tree.exists(".wumbix/merge-temp"));
  EXPECT_EQ(tree.read(".mine.wumbix-merge"), "a user's own");
}

// A saved workspace with notes/plan.md, notes/ideas.md, docs/a.txt and a user layer "folder"
// linking a.txt and plan.md, owned by a user that file modes apply to, who runs it.
class TreeRefusalBinaryTest : public testing::Test {
 protected:
  void SetUp() override {
    // The layer "folder" is made and saved by a second run. Ownership is handed over only after
    // that, so the tests run as the user who owns the tree.
    if (!canRunUnprivileged()) GTEST_SKIP() << "no user here that file modes apply to";
    tree.write("notes/plan.md", "plan");
    tree.write("notes/ideas.md", "ideas");
    tree.write("docs/a.txt", "a");
    tree.write("shared/b.md", "b");
    ASSERT_EQ(runWumbix(tree.path(), {"init"}).status, 0);
    const std::string layer = "layer folder\ncurrent folder\nlink a.txt plan.md\nsave\nq\nn\n";
    ASSERT_EQ(runWumbix(tree.path(), {}, layer).status, 0);
    handOverToUnprivileged(tree.path());
  }

  RunResult run(const std::string& lines) {
    return runWumbixUnprivileged(tree.path(), {}, MARKER + lines + QUIT_WITHOUT_SAVING);
  }

  TempDir tree;
};

TEST_F(TreeRefusalBinaryTest, APurgeThatCantRemoveEveryFileChangesNothing) {
  // With notes at 0555, plan.md cannot be removed, so the whole purge, layer included, is refused.
  // The save that follows still runs, and the layer file keeps the link in both directions.
  fs::permissions(tree / "notes", fs::perms(0555));
  RunResult r = run("purge plan.md folder\nsave\n");
  EXPECT_EQ(afterMarker(r.out),
            "Error: could not purge \"notes/plan.md\": Permission denied\npurge" + FAILED9 + SAVED +
                QUIT_QUESTION);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(tree.read("notes/plan.md"), "plan");
  EXPECT_EQ(linesOf(tree.read(".wumbix/connectome/folder")),
            (std::multiset<std::string>{"a.txt,plan.md", "plan.md,a.txt"}));
}

TEST_F(TreeRefusalBinaryTest, AMergeThatCantRemoveItsSourcesWritesNothing) {
  // Neither source can be removed from notes, so the merge is refused before m.md is written, and
  // both sources keep their texts.
  fs::permissions(tree / "notes", fs::perms(0555));
  RunResult r = run("merge m.md plan.md ideas.md\n");
  // The first source met in the set's order is the one named.
  EXPECT_THAT(afterMarker(r.out),
              testing::AnyOf("Error: could not merge \"notes/plan.md\": Permission denied\nmerge" +
                                 FAILED9 + QUIT_QUESTION,
                             "Error: could not merge \"notes/ideas.md\": Permission denied\nmerge" +
                                 FAILED9 + QUIT_QUESTION));
  EXPECT_FALSE(tree.exists("m.md"));
  EXPECT_EQ(tree.read("notes/plan.md"), "plan");
  EXPECT_EQ(tree.read("notes/ideas.md"), "ideas");
}

// In a sticky directory of another user's, only that user may remove the file: the checks pass,
// and the removal itself is refused.
class StickyRefusalBinaryTest : public TreeRefusalBinaryTest {
 protected:
  void SetUp() override {
    // Changing the owner of shared to root needs root. Mode 01777 makes shared writable by
    // everyone and sticky, so the checks pass but the unlink is refused.
    if (geteuid() != 0) GTEST_SKIP() << "a file of another user's needs root to make";
    TreeRefusalBinaryTest::SetUp();
    // The base SetUp may skip, and then there is no tree to change.
    if (IsSkipped()) return;
    ASSERT_EQ(lchown((tree / "shared").c_str(), 0, 0), 0);
    ASSERT_EQ(lchown((tree / "shared/b.md").c_str(), 0, 0), 0);
    fs::permissions(tree / "shared", fs::perms(01777));
  }
};

TEST_F(StickyRefusalBinaryTest, APurgeThatFailsInTheActStopsAndSaysWhy) {
  // The removal itself is refused, and the error names the path relative to the tree. b.md keeps
  // its text.
  RunResult r = run("purge b.md\n");
  EXPECT_EQ(afterMarker(r.out),
            "Error: could not purge \"shared/b.md\": Operation not permitted\npurge" + FAILED9 +
                QUIT_QUESTION);
  EXPECT_EQ(tree.read("shared/b.md"), "b");
}

TEST_F(StickyRefusalBinaryTest, AMergeThatFailsInTheActKeepsItsWrittenText) {
  // The merged text is already written when removing the source fails. m.md keeps b's text, the
  // hidden temporary file is gone, and the following save still runs.
  RunResult r = run("merge m.md b.md\nsave\n");
  EXPECT_EQ(afterMarker(r.out),
            "Error: could not purge \"shared/b.md\": Operation not permitted\nmerge" + FAILED9 +
                SAVED + QUIT_QUESTION);
  EXPECT_EQ(tree.read("m.md"), "\n\nb\n\n");
  EXPECT_EQ(tree.read("shared/b.md"), "b");
  EXPECT_FALSE(tree.exists(".m.md.wumbix-merge"));
}

}  // namespace
