/*
 * Exercises the import and export entry points and exportSubset, which builds a fresh workspace in
 * the destination from chosen doodles. The export copies the chosen doodles' files, their records
 * and the links among them in the chosen layers. Source supplies a workspace with files, records
 * and links, and loadedPaths and loadedLinks read the result back through the node cache and
 * connectome readers. Refused exports are checked by comparing the destination's entries before
 * and after, so a refusal must come before any write.
 */
#include "core/import_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/connectome_file.h"
#include "core/node_cache_file.h"
#include "core/tree_path.h"
#include "core/workspace.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using IdSet = std::unordered_set<std::string>;

// Maps each id in the destination's node cache to its recorded path, flagging an unreadable cache
// through EXPECT; time and version are filled by the reader but unused here.
std::map<std::string, std::string> loadedPaths(const fs::path& dir) {
  NodeCache cache;
  fs::file_time_type time;
  std::string version;
  EXPECT_EQ(readNodeCache(cache, dir, time, version), OK);
  std::map<std::string, std::string> paths;
  for (const auto& [id, record] : cache) paths[id] = record.path.string();
  return paths;
}

// The connectome read back from dir, free of hash order.
SortedLayers loadedLinks(const fs::path& dir) {
  Wumbix::Mpg graph;
  EXPECT_EQ(readConnectome(graph, dir), OK);
  return ordered(graph);
}

// A source workspace: a and docs/b.md linked in L (and in M), a also linked to c in L.
struct Source {
  TempDir dir;
  Wumbix::Mpg graph;
  NodeCache cache;

  // Builds the workspace on disk first, then records and links in memory; these records are the
  // ones the export copies.
  Source() {
    EXPECT_EQ(initWorkspace(dir.path()), OK);
    dir.write("a", "content of a");
    dir.write("docs/b.md", "content of b");
    dir.write("docs/other.md", "other");
    dir.write("docs/deeper/c.md", "deep");
    dir.write("c", "c");
    cache[ORIGIN] = abstractRecord(ORIGIN);
    cache[ORIGIN].path = "somewhere/else";  // a chosen origin keeps the destination's record
    cache[BASE] = abstractRecord(BASE, true);
    cache["a"] = fileRecord("a");
    cache["b.md"] = fileRecord("docs/b.md");
    cache["c"] = fileRecord("c");
    cache["docs"] = fileRecord("docs", true);
    cache["idea"] = abstractRecord("idea");
    for (const char* layer : {"L", "M"}) {
      graph.addLayer(layer);
      graph.link("a", "b.md", layer);
    }
    graph.link("a", "c", "L");
    // idea's only link is to c, so exporting without c leaves idea with no link in L.
    graph.link("idea", "c", "L");
  }
};

// Export type 0 is exercised later, type 1 is not implemented, and other numbers are invalid;
// import types 0 to 2 are not implemented. No call may write into the destination.
TEST(ImportExportTest, EntryPointsDispatchOnTheirType) {
  Source source;
  TempDir destination;
  const std::vector<std::pair<int, ResultCode>> exports = {
      {1, NOT_IMPLEMENTED}, {2, INVALID_ARGUMENT}, {-1, INVALID_ARGUMENT}};
  for (const auto& [type, expected] : exports) {
    EXPECT_EQ(exportWorkspace(source.graph, source.cache, type, source.dir.path(),
                              destination.path(), {"a"}, {"L"}),
              expected)
        << type;
  }
  const std::vector<std::pair<int, ResultCode>> imports = {{0, NOT_IMPLEMENTED},
                                                           {1, NOT_IMPLEMENTED},
                                                           {2, NOT_IMPLEMENTED},
                                                           {3, INVALID_ARGUMENT},
                                                           {-1, INVALID_ARGUMENT}};
  for (const auto& [type, expected] : imports) {
    EXPECT_EQ(importWorkspace(source.graph, source.cache, type, destination.path(), {"L"}, "n"),
              expected)
        << type;
  }
  EXPECT_TRUE(fs::is_empty(destination.path()));
}

// The chosen ORIGIN is recorded at .wumbix/origin in the destination, not at the source's
// somewhere/else. BASE and META records appear though not chosen, an unknown layer name is
// ignored, and M, not asked for, does not appear.
TEST(ImportExportTest, ExportMakesAWorkspaceOfTheChosenDoodlesAndLinks) {
  Source source;
  TempDir destination;
  const IdSet doodles = {"a", "b.md", "idea", ORIGIN};
  ASSERT_EQ(exportWorkspace(source.graph, source.cache, 0, source.dir.path(), destination.path(),
                            doodles, {"L", "no such layer"}),
            OK);
  EXPECT_EQ(loadedPaths(destination.path()),
            (std::map<std::string, std::string>{{ORIGIN, ".wumbix/origin"},
                                                {BASE, ".wumbix/base"},
                                                {META, ".wumbix/meta"},
                                                {"a", "a"},
                                                {"b.md", "docs/b.md"},
                                                {"idea", ".wumbix/idea"}}));
  // c is not chosen: its links are left behind, and idea, linked only to it, is no member.
  EXPECT_EQ(loadedLinks(destination.path()),
            (SortedLayers{{"L", {{"a", {"b.md"}}, {"b.md", {"a"}}}}}));
  EXPECT_EQ(destination.read("a"), "content of a");
  EXPECT_EQ(destination.read("docs/b.md"), "content of b");
  EXPECT_FALSE(destination.exists("c"));
  EXPECT_FALSE(destination.exists(".wumbix/idea"));
}

// Choosing a directory copies the files directly in it, other.md included, but not its
// subdirectory deeper; b.md, chosen as well, is copied only once.
TEST(ImportExportTest, ExportCopiesADirectoryWithItsOwnFilesOnly) {
  Source source;
  TempDir destination;
  // b.md lies inside docs: copying both must not trip over the same file twice.
  ASSERT_EQ(exportSubset(source.graph, source.cache, source.dir.path(), destination.path(),
                         {"docs", "b.md"}, {}),
            OK);
  std::set<std::string> files = entriesBelow(destination.path());
  for (auto it = files.begin(); it != files.end();) {
    // erase returns the next element, so the loop advances through both branches without using an
    // erased iterator.
    it = it->rfind(".wumbix", 0) == 0 ? files.erase(it) : std::next(it);
  }
  EXPECT_EQ(files, (std::set<std::string>{"docs", "docs/b.md", "docs/other.md"}));
  EXPECT_EQ(destination.read("docs/other.md"), "other");
}

// A link is the doodle: what it names, outside the tree or in it, is not copied through it.
TEST(ImportExportTest, ExportCopiesASymbolicLinkAsALink) {
  Source source;
  TempDir outside;
  outside.write("secret.txt", "never a doodle");
  fs::create_directory_symlink(outside.path(), source.dir / "shelf");
  fs::create_symlink("docs/b.md", source.dir / "alias.md");
  fs::create_symlink(outside / "secret.txt", source.dir / "docs/leak.md");
  source.cache["shelf"] = fileRecord("shelf", true);
  source.cache["alias.md"] = fileRecord("alias.md");
  TempDir destination;
  ASSERT_EQ(exportSubset(source.graph, source.cache, source.dir.path(), destination.path(),
                         {"shelf", "alias.md", "docs"}, {}),
            OK);
  // Spelt as listed: a canonical form would resolve the links.
  std::set<std::string> entries;
  // Without follow_directory_symlink the walk does not enter shelf, so entries outside the
  // destination cannot be listed.
  for (const auto& entry : fs::recursive_directory_iterator(destination.path())) {
    const std::string relative = entry.path().lexically_relative(destination.path()).string();
    if (relative.rfind(".wumbix", 0) != 0) entries.insert(relative);
  }
  EXPECT_EQ(entries, (std::set<std::string>{"alias.md", "docs", "docs/b.md", "docs/leak.md",
                                            "docs/other.md", "shelf"}));
  EXPECT_EQ(fs::read_symlink(destination / "shelf"), outside.path());
  EXPECT_EQ(fs::read_symlink(destination / "alias.md"), "docs/b.md");
  EXPECT_EQ(fs::read_symlink(destination / "docs/leak.md"), outside / "secret.txt");
  EXPECT_EQ(destination.read("docs/other.md"), "other");
}

// A destination that is already a workspace gets INVALID_TARGET, with nothing written to stderr
// and its node cache and entries unchanged.
TEST(ImportExportTest, ExportIntoAWorkspaceIsRefusedAndChangesNothing) {
  Source source;
  TempDir destination;
  ASSERT_EQ(initWorkspace(destination.path()), OK);
  const std::string before = destination.read(NODE_CACHE_PATH);
  const std::set<std::string> entries = entriesBelow(destination.path());
  testing::internal::CaptureStderr();
  EXPECT_EQ(exportSubset(source.graph, source.cache, source.dir.path(), destination.path(),
                         {"a", "b.md"}, {"L"}),
            INVALID_TARGET);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(destination.read(NODE_CACHE_PATH), before);
  EXPECT_EQ(entriesBelow(destination.path()), entries);
}

TEST(ImportExportTest, ExportThatCanOnlyEndHalfDoneIsRefusedBeforeWriting) {
  struct Case {
    std::string name;
    void (*prepare)(const TempDir& source, const TempDir& destination);
    fs::path destination;  // relative to the destination TempDir
    std::error_code reason;
  };
  // Static so the lambdas, which must be captureless to convert to the function pointer prepare,
  // can still reach it.
  static TempDir elsewhere;
  const std::vector<Case> cases = {
      {"destination missing", [](const TempDir&, const TempDir&) {}, "missing",
       std::make_error_code(std::errc::no_such_file_or_directory)},
      {"destination file taken",
       [](const TempDir&, const TempDir& d) { d.write("docs/b.md", "mine"); }, "",
       std::make_error_code(std::errc::file_exists)},
      {"source file gone", [](const TempDir& s, const TempDir&) { fs::remove(s / "a"); }, "",
       std::make_error_code(std::errc::no_such_file_or_directory)},
      {"parent path is a file", [](const TempDir&, const TempDir& d) { d.write("docs", "a file"); },
       "", std::make_error_code(std::errc::not_a_directory)},
      {"directory on the way is a symbolic link",
       [](const TempDir&, const TempDir& d) { fs::create_symlink(elsewhere.path(), d / "docs"); },
       "", symlinkOnPathError()},
      {"source directory is a symbolic link",
       [](const TempDir& s, const TempDir&) {
         fs::rename(s / "docs", s / "moved");
         fs::create_directory_symlink(s / "moved", s / "docs");
       },
       "", symlinkOnPathError()},
  };
  // Each case sets up a state the export could only finish half-done: a missing destination, a
  // file already there, a source file gone, a file where a folder is needed, or a symbolic link on
  // a path. The export must fail with the case's reason before writing, and nothing may appear in
  // elsewhere through the link.
  for (const Case& c : cases) {
    Source source;
    TempDir destination;
    c.prepare(source.dir, destination);
    const std::set<std::string> before = entriesBelow(destination.path());
    std::error_code reason;
    EXPECT_EQ(exportSubset(source.graph, source.cache, source.dir.path(),
                           destination / c.destination, {"a", "b.md"}, {"L"}, &reason),
              FAILED)
        << c.name;
    EXPECT_EQ(reason, c.reason) << c.name << ": " << reason.message();
    EXPECT_EQ(entriesBelow(destination.path()), before) << c.name;
    EXPECT_EQ(entriesBelow(elsewhere.path()), std::set<std::string>{}) << c.name;
  }
}

}  // namespace
