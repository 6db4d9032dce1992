/*
 * Exercises the on-disk connectome, which keeps one file per layer in CONNECTOME_DIR. Each line
 * holds an id and then its neighbours, separated by commas, and a backslash escapes a comma or a
 * backslash. The tests drive parseLayerLine, readLayerFile, readConnectome and writeConnectome,
 * and compare graphs through ordered and print so that hash order never decides a result. A save
 * must remove every file the graph no longer has and leave nothing at STATE_DIR /
 * "connectome.new". A refused save must leave the previous connectome loadable as it was.
 */
#include "core/connectome_file.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "core/regular_file.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Covers an ordinary link, a member without links (x), a self-link, an empty layer E, and a layer
// name and ids holding commas and backslashes, so escaping is tested in file names and in line
// contents.
Wumbix::Mpg sampleGraph() {
  Wumbix::Mpg graph;
  graph.addLayer("L");
  graph.link("a", "b", "L");
  graph.addLayer("M");
  addDoodle(graph.layers["M"], "x");
  graph.link("self", "self", "M");
  graph.addLayer("E");
  graph.addLayer("Smith, J.md");
  graph.link("Smith, J.md", "back\\slash", "Smith, J.md");
  graph.link("Smith, J.md", "a,", "Smith, J.md");
  return graph;
}

// Each instance owns a fresh TempDir with the connectome directory already made, because
// readConnectome fails without it. load flags a non-OK read through EXPECT but still returns what
// was read, so a test goes on to compare.
struct Workspace {
  TempDir dir;
  Workspace() { dir.mkdir(CONNECTOME_DIR); }
  SortedLayers load() const {
    Wumbix::Mpg graph;
    EXPECT_EQ(readConnectome(graph, dir.path()), OK);
    return ordered(graph);
  }
};

// The first non-empty token is the id and the rest are its neighbours; each neighbour also becomes
// a member with no neighbours of its own. Empty tokens from doubled, leading or trailing commas
// are dropped. An escaped comma is literal, an escaped backslash is one backslash, and any other
// backslash stays as it is: R"(a\\,b)" is an escaped backslash then a bare comma, so "a\" gets
// neighbour "b".
TEST(ConnectomeFileTest, ParseLayerLineTokenisesAtUnescapedCommas) {
  struct Case {
    std::string line;
    SortedLayer expected;
  };
  const std::vector<Case> cases = {
      {"a,b", {{"a", {"b"}}, {"b", {}}}},
      {"a,b,,c", {{"a", {"b", "c"}}, {"b", {}}, {"c", {}}}},
      {"y,,", {{"y", {}}}},
      {"a,b,", {{"a", {"b"}}, {"b", {}}}},
      {",a,b", {{"a", {"b"}}, {"b", {}}}},
      {",,a", {{"a", {}}}},
      {"", {}},
      {",,", {}},
      {"a", {{"a", {}}}},
      {"a,", {{"a", {}}}},
      {"a,a", {{"a", {"a"}}}},
      {R"(Smith\, J.md,b)", {{"Smith, J.md", {"b"}}, {"b", {}}}},
      {R"(back\\slash,x\,)", {{"back\\slash", {"x,"}}, {"x,", {}}}},
      {R"(a\\,b)", {{"a\\", {"b"}}, {"b", {}}}},
      {R"(a\x,b\)", {{"a\\x", {"b\\"}}, {"b\\", {}}}},
      {R"(\,)", {{",", {}}}},
  };
  for (const Case& c : cases) {
    // A fresh graph for each case, so members from one line cannot show up in the next case's
    // result.
    Wumbix::Mpg graph = graphWith({"L"});
    EXPECT_EQ(parseLayerLine(graph, "L", c.line), OK) << c.line;
    EXPECT_EQ(print({{"L", ordered(graph)["L"]}}), print({{"L", c.expected}})) << c.line;
  }
}

// The layer must already exist: parseLayerLine reports BAD_LAYER and creates no layer of its own.
TEST(ConnectomeFileTest, ParseLayerLineRefusesAMissingLayer) {
  Wumbix::Mpg graph;
  EXPECT_EQ(parseLayerLine(graph, "L", "a,b"), BAD_LAYER);
  EXPECT_TRUE(graph.layers.empty());
}

TEST(ConnectomeFileTest, WriteThenReadGivesTheSameGraph) {
  Workspace ws;
  const Wumbix::Mpg graph = sampleGraph();
  ASSERT_EQ(writeConnectome(graph, ws.dir.path()), OK);
  EXPECT_EQ(print(ws.load()), print(ordered(graph)));

  // Line order within a file is not fixed, so lines are compared as multisets; a link between a
  // and b is written once from each side.
  EXPECT_EQ(linesOf(ws.dir.read(CONNECTOME_DIR / "L")), (std::multiset<std::string>{"a,b", "b,a"}));
  EXPECT_EQ(ws.dir.read(CONNECTOME_DIR / "E"), "");
  EXPECT_EQ(linesOf(ws.dir.read(CONNECTOME_DIR / "M")),
            (std::multiset<std::string>{"x", "self,self"}));
  // The file is named by the layer name as is, comma included, while ids inside the file are
  // escaped: the one backslash in "back\\slash" is written as two and the comma in "a," as "\,".
  const std::multiset<std::string> smith = linesOf(ws.dir.read(CONNECTOME_DIR / "Smith, J.md"));
  EXPECT_TRUE(smith.count(R"(back\\slash,Smith\, J.md)"))
      << ws.dir.read(CONNECTOME_DIR / "Smith, J.md");
  EXPECT_TRUE(smith.count(R"(a\,,Smith\, J.md)"));
  EXPECT_FALSE(ws.dir.exists(STATE_DIR / "connectome.new"));
}

// What a layer file reads as must come back from a save unchanged, whatever the file held.
TEST(ConnectomeFileTest, ReadWriteReadGivesTheSameGraph) {
  // Inputs with empty tokens, a trailing backslash, escaped commas, blank lines and CRLF line
  // ends; the check is graph against graph, so what matters is that a save keeps whatever the
  // first read produced.
  const std::vector<std::string> contents = {
      "y,,\n",         "a,b,,c\n,,\n",      ",y\nx,,,\n",
      "a,\\\n",        "a\\,b,\\,\n\\\\\n", "self,self\n\n\nlone\n",
      "a,b\r\nb,a\r\n"};
  for (const std::string& content : contents) {
    Workspace ws;
    ws.dir.write(CONNECTOME_DIR / "L", content);
    // The first read sets the expected graph; the second, separate read is the one written back
    // over the same directory before reading a third time.
    const SortedLayers first = ws.load();
    Wumbix::Mpg graph;
    ASSERT_EQ(readConnectome(graph, ws.dir.path()), OK);
    ASSERT_EQ(writeConnectome(graph, ws.dir.path()), OK) << content;
    EXPECT_EQ(print(ws.load()), print(first)) << content;
  }
}

// Shows that a save replaces the directory rather than overwriting files: a layer dropped from the
// graph and an unknown file, stray, both vanish.
TEST(ConnectomeFileTest, SaveReplacesTheWholeDirectory) {
  Workspace ws;
  ASSERT_EQ(writeConnectome(sampleGraph(), ws.dir.path()), OK);
  ws.dir.write(CONNECTOME_DIR / "stray", "p,q\n");
  Wumbix::Mpg graph = sampleGraph();
  graph.removeLayer("L");
  ASSERT_EQ(writeConnectome(graph, ws.dir.path()), OK);
  EXPECT_FALSE(ws.dir.exists(CONNECTOME_DIR / "L"));
  EXPECT_FALSE(ws.dir.exists(CONNECTOME_DIR / "stray"));
  EXPECT_EQ(print(ws.load()), print(ordered(graph)));
}

TEST(ConnectomeFileTest, ReadSkipsALayerAlreadyLoadedAndReadsTheOthers) {
  Workspace ws;
  ASSERT_EQ(writeConnectome(sampleGraph(), ws.dir.path()), OK);
  Wumbix::Mpg graph = graphWith({"L"});
  graph.link("kept", "mine", "L");
  // readLayerFile refuses a layer already present in the graph; readConnectome instead skips it,
  // keeping the in-memory links kept and mine while loading every other layer.
  EXPECT_EQ(readLayerFile(graph, ws.dir / CONNECTOME_DIR / "L"), BAD_LAYER);
  ASSERT_EQ(readConnectome(graph, ws.dir.path()), OK);
  SortedLayers expected = ordered(sampleGraph());
  expected["L"] = {{"kept", {"mine"}}, {"mine", {"kept"}}};
  EXPECT_EQ(print(ordered(graph)), print(expected));
}

TEST(ConnectomeFileTest, LayersLeftUnreadArePresentAndEmpty) {
  Workspace ws;
  ASSERT_EQ(writeConnectome(sampleGraph(), ws.dir.path()), OK);
  Wumbix::Mpg graph;
  // Layers named in the third argument are left unread: L is then present and empty, while absent,
  // which has no file, is not added at all.
  ASSERT_EQ(readConnectome(graph, ws.dir.path(), {"L", "absent"}), OK);
  SortedLayers expected = ordered(sampleGraph());
  expected["L"] = {};
  EXPECT_EQ(print(ordered(graph)), print(expected)) << "a layer without a file is not made up";
}

// An empty file and a subdirectory both give empty layers, with nothing below sub read; a last
// line without a line end is still parsed; entries under STATE_DIR / "connectome.new" are not
// layers.
TEST(ConnectomeFileTest, EntriesThatAreNotFilesGiveEmptyLayers) {
  Workspace ws;
  ws.dir.write(CONNECTOME_DIR / "empty");
  ws.dir.write(CONNECTOME_DIR / "sub" / "inner", "a,b\n");
  ws.dir.write(CONNECTOME_DIR / "partial", "a,b\nb,a");  // no final line end
  ws.dir.write(STATE_DIR / "connectome.new" / "leftover", "z,y\n");
  EXPECT_EQ(print(ws.load()),
            print({{"empty", {}}, {"sub", {}}, {"partial", {{"a", {"b"}}, {"b", {"a"}}}}}));
}

TEST(ConnectomeFileTest, ALinkToARegularFileReadsAsTheFile) {
  Workspace ws;
  ws.dir.write(STATE_DIR / "elsewhere", "a,b\n");
  // "../elsewhere" resolves from CONNECTOME_DIR to STATE_DIR / "elsewhere"; the layer takes the
  // link's name, not the target's.
  fs::create_symlink("../elsewhere", ws.dir / CONNECTOME_DIR / "linked");
  EXPECT_EQ(print(ws.load()), print({{"linked", {{"a", {"b"}}, {"b", {}}}}}));
}

// Loaded as empty, such a layer would be saved over empty and its links lost. A FIFO would block
// the read for ever, a device feed it without end.
TEST(ConnectomeFileTest, ALayerFileThatCannotBeReadFailsTheRead) {
  // Each case turns the layer entry ideas into something that cannot be read, and reason is the
  // error_code both reads must report.
  struct Case {
    std::string name;
    void (*prepare)(const fs::path& file);
    std::error_code reason;
  };
  const std::vector<Case> cases = {
      {"link to a file that is not there",
       [](const fs::path& file) { fs::create_symlink("/nonexistent/ideas", file); },
       make_error_code(std::errc::no_such_file_or_directory)},
      // Opens, then fails at the first read: an I/O error while reading.
      {"read error", [](const fs::path& file) { fs::create_symlink("/proc/self/mem", file); },
       make_error_code(std::errc::io_error)},
      {"no permission",
       [](const fs::path& file) {
         std::ofstream(file) << "a,b\n";
         fs::permissions(file, fs::perms::none);
       },
       make_error_code(std::errc::permission_denied)},
      {"FIFO", [](const fs::path& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
       notRegularFileError()},
      {"link to a device", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
       notRegularFileError()},
      // Refused by the open itself, with a reason that would name a missing device.
      {"socket",
       [](const fs::path& file) { ASSERT_EQ(mknod(file.c_str(), S_IFSOCK | 0600, 0), 0); },
       notRegularFileError()},
  };
  // readLayerFile alone must fail with the reason, and readConnectome must fail as a whole, naming
  // the file in ConnectomeReadError, even though the layer fine is readable.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reason == std::errc::permission_denied && geteuid() == 0) continue;  // root reads it
    Workspace ws;
    ws.dir.write(CONNECTOME_DIR / "fine", "a,b\nb,a\n");
    const fs::path file = ws.dir / CONNECTOME_DIR / "ideas";
    c.prepare(file);
    Wumbix::Mpg graph;
    std::error_code reason;
    EXPECT_EQ(readLayerFile(graph, file, &reason), FAILED);
    EXPECT_EQ(reason, c.reason) << reason.message();
    ConnectomeReadError error;
    Wumbix::Mpg whole;
    EXPECT_EQ(readConnectome(whole, ws.dir.path(), {}, &error), FAILED);
    EXPECT_EQ(error.file, file);
    EXPECT_EQ(error.reason, c.reason) << error.reason.message();
  }
}

// No case has a usable CONNECTOME_DIR: a top-level connectome folder is not it, the state
// directory may lack it, or it may be a plain file. The graph must stay empty.
TEST(ConnectomeFileTest, ReadFailsWithoutAConnectomeDirectory) {
  struct Case {
    std::string name;
    void (*prepare)(const TempDir&);
  };
  const std::vector<Case> cases = {
      {"not initialised", [](const TempDir& d) { d.write("connectome/L", "a,b\n"); }},
      {"connectome missing", [](const TempDir& d) { d.mkdir(STATE_DIR); }},
      {"connectome is a file", [](const TempDir& d) { d.write(CONNECTOME_DIR, "a,b\n"); }},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.prepare(dir);
    Wumbix::Mpg graph;
    EXPECT_EQ(readConnectome(graph, dir.path()), FAILED) << c.name;
    EXPECT_TRUE(graph.layers.empty()) << c.name;
  }
}

// Each case adds either a layer whose name cannot be one file name inside the directory, or an id
// holding a line end, which would split its line. The save must fail with invalid_argument, keep
// the previous save loadable, clean up the temporary directory and create nothing at the absolute
// path.
TEST(ConnectomeFileTest, FailedSaveLeavesThePreviousStateWhole) {
  struct Case {
    std::string name;
    std::string layer;  // added to the graph, linking m and n
    std::string id;     // linked to m in "L"
    std::errc reason;
  };
  const std::vector<Case> cases = {
      {"layer name too long", std::string(NAME_MAX + 45, 'n'), "m", std::errc::invalid_argument},
      {"layer name with a slash", "a/b", "m", std::errc::invalid_argument},
      {"layer name escaping upwards", "..", "m", std::errc::invalid_argument},
      {"absolute layer name", "/tmp/wumbix-escape", "m", std::errc::invalid_argument},
      {"empty layer name", "", "m", std::errc::invalid_argument},
      {"id with a line end", "fine", "line\nend", std::errc::invalid_argument},
  };
  for (const Case& c : cases) {
    Workspace ws;
    const Wumbix::Mpg previous = sampleGraph();
    ASSERT_EQ(writeConnectome(previous, ws.dir.path()), OK);
    Wumbix::Mpg next = sampleGraph();
    next.removeLayer("E");
    // Enough good layers that some are written before the bad one fails.
    for (int i = 0; i < 20; ++i) next.addLayer("g" + std::to_string(i));
    next.addLayer(c.layer);
    next.link("m", "n", c.layer);
    // Puts the case's id into an existing layer, so an id with a line end is met while writing L.
    next.link("m", c.id, "L");
    std::error_code reason;
    EXPECT_EQ(writeConnectome(next, ws.dir.path(), &reason), FAILED) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name << ": " << reason.message();
    EXPECT_EQ(print(ws.load()), print(ordered(previous))) << c.name;
    EXPECT_FALSE(ws.dir.exists(STATE_DIR / "connectome.new")) << c.name;
    EXPECT_FALSE(fs::exists("/tmp/wumbix-escape")) << c.name;
  }
}

// A leftover directory or file at the temporary path, or a removed connectome directory, must not
// block a save; each ends with the sample graph loadable and no temporary path left.
TEST(ConnectomeFileTest, SaveSucceedsOverLeftoversAndAMissingDirectory) {
  struct Case {
    std::string name;
    void (*prepare)(const TempDir&);
  };
  const std::vector<Case> cases = {
      {"leftover of an interrupted save",
       [](const TempDir& d) { d.write(STATE_DIR / "connectome.new" / "L", "half,"); }},
      {"leftover file at the temporary path",
       [](const TempDir& d) { d.write(STATE_DIR / "connectome.new", "junk"); }},
      {"connectome directory gone", [](const TempDir& d) { fs::remove_all(d / CONNECTOME_DIR); }},
  };
  for (const Case& c : cases) {
    Workspace ws;
    c.prepare(ws.dir);
    ASSERT_EQ(writeConnectome(sampleGraph(), ws.dir.path()), OK) << c.name;
    EXPECT_EQ(print(ws.load()), print(ordered(sampleGraph()))) << c.name;
    EXPECT_FALSE(ws.dir.exists(STATE_DIR / "connectome.new")) << c.name;
  }
}

// Without a workspace the save fails with a non-empty reason and does not create STATE_DIR.
TEST(ConnectomeFileTest, SaveFailsOutsideAWorkspace) {
  TempDir dir;
  std::error_code reason;
  EXPECT_EQ(writeConnectome(sampleGraph(), dir.path(), &reason), FAILED);
  EXPECT_TRUE(reason);
  EXPECT_FALSE(dir.exists(STATE_DIR));
}

}  // namespace
