// Times the view commands on one workspace, in process: "x origin", then "expand base", which
// brings the whole tree into view, then one render of that view, after a reference pass over the
// members of "base". Prints one "step ms" line each.
// Build and run (after a build of wumbix in BUILD):
//   g++ -O2 -std=c++20 -I. bench/navigation_steps.cpp BUILD/libwumbix_cli.a BUILD/libwumbix_core.a
//   \
//       $(pkg-config --libs readline) -o BUILD/navigation_steps
//   BUILD/navigation_steps TREE
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "bench/silent_refresher.h"
#include "cli/commands/navigation.h"
#include "cli/display_controller.h"
#include "cli/heap_reserve.h"
#include "cli/repl_session.h"
#include "core/connectome_file.h"
#include "core/node_cache_file.h"
#include "core/working_tree_scan.h"

namespace {

void timed(const char* label, const std::function<void()>& step) {
  auto start = std::chrono::steady_clock::now();
  step();
  std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  std::printf("%s %.3f\n", label, took.count());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: navigation_steps TREE\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
  // As the REPL's start does.
  reserveHeap(modelBytesFor(dir));
  auto session = std::make_shared<ReplSession>(dir);
  std::string version;
  readNodeCache(session->nodeCache, dir, session->cacheTime, version);
  readConnectome(session->connectome, dir, {BASE});
  SilentRefresher refresher;
  refreshWorkspace(session->connectome, session->nodeCache, dir, session->cacheTime,
                   session->cacheTime, refresher);
  auto display = std::make_shared<ReplDisplayController>(session);
  // As the REPL draws for a terminal, the case where every drawn name is scanned.
  display->visibleControls = true;
  NormalCommand::session = session;
  NormalCommand::display = display;
  auto run = [&](Command& command, const std::string& line) {
    session->lineStream = std::stringstream(line);
    return command.run(session->lineStream);
  };
  // A reference, not a command: one pass over the members of "base", the least that a step
  // reading every doodle of the tree once has to do. Its growth from 10k to 100k files is that of
  // the memory, since the work per member is the same.
  std::size_t touched = 0;
  timed("pass", [&] {
    for (const auto& [id, links] : session->connectome.layers.at(BASE)) {
      touched += id.size() + links.size();
    }
  });
  Explore explore;
  Expand expand;
  if (timed("explore", [&] { run(explore, "origin"); }), display->view.entries.size() != 1) {
    return 1;
  }
  display->render(display->view, session);
  timed("expand", [&] { run(expand, "base"); });
  timed("render", [&] { display->render(display->view, session); });
  std::fprintf(stderr, "%zu in view, frame of %zu bytes, %zu touched\n",
               display->view.entries.size(), display->frame.size(), touched);
  return display->view.entries.size() + 3 < session->nodeCache.size() ? 1 : 0;
}
