// A small initialised working tree on disk with the graph and node cache of its first refresh, for
// tests of core operations that touch both the model and the files.
#ifndef WUMBIX_TESTS_SUPPORT_WORKSPACE_FIXTURE_H_
#define WUMBIX_TESTS_SUPPORT_WORKSPACE_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>

#include "core/mpg.h"
#include "core/types.h"
#include "tests/support/graph_fixtures.h"
#include "tests/support/temp_dir.h"

class WorkspaceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    graph = initialGraph();
    cache = initialCache();
    tree.mkdir(".wumbix");
  }

  // A file (or directory) doodle hung in "base" under its parent directory's name or "origin".
  void addEntry(const std::filesystem::path& relative, bool directory = false) {
    if (directory) {
      tree.mkdir(relative);
    } else {
      tree.write(relative, "content of " + relative.string());
    }
    const std::string id = relative.filename().string();
    cache[id] = fileRecord(relative, directory);
    const std::filesystem::path parent = relative.parent_path();
    graph.link(parent.empty() ? "origin" : parent.filename().string(), id, "base");
  }

  void addAbstract(const std::string& id) {
    cache[id] = abstractRecord(id);
    graph.link("origin", id, "base");
  }

  // Asserts that the graph and node cache equal those captured by remember().
  void remember() {
    savedLayers = graph.layers;
    savedCache = view(cache);
  }
  void expectUnchanged(const std::string& label) {
    EXPECT_EQ(graph.layers, savedLayers) << label;
    EXPECT_EQ(view(cache), savedCache) << label;
  }

  TempDir tree;
  Wumbix::Mpg graph;
  NodeCache cache;
  std::unordered_map<std::string, LayerMap> savedLayers;
  std::map<std::string, RecordView> savedCache;
};

#endif  // WUMBIX_TESTS_SUPPORT_WORKSPACE_FIXTURE_H_
