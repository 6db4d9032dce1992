// Saves a workspace again and again in a child process and kills it at seeded points, checking
// after each kill that the state on disk is one saved state. Used by a test and by a benchmark.
#ifndef WUMBIX_TESTS_SUPPORT_SAVE_KILL_LOOP_H_
#define WUMBIX_TESTS_SUPPORT_SAVE_KILL_LOOP_H_

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/connectome_file.h"
#include "core/mpg.h"
#include "core/node_cache_file.h"
#include "core/state_commit.h"
#include "core/workspace.h"

struct SaveKillLoopResult {
  int kills = 0;
  int consistent = 0;
  std::vector<std::string> failures;  // one line for each kill that left a bad state
};

namespace save_kill_loop {

inline const std::vector<std::string> LAYERS = {"one", "two", "three"};
inline const std::string GENERATION_PREFIX = "gen-";
constexpr int FIRST_SAVE_TIMEOUT_MS = 60000;

// Every save carries its generation as a doodle "gen-<n>" in the node cache and in every layer.
struct Workspace {
  NodeCache cache;
  Wumbix::Mpg graph;
  std::int64_t generation = -1;

  explicit Workspace(int doodles) {
    for (const std::string& layer : LAYERS) graph.addLayer(layer);
    for (int i = 0; i < doodles; ++i) {
      std::string id = "doodle-" + std::to_string(i) + ".txt";
      cache[id] = {false, false, false, "some/deeper/directory/" + id, id};
      const std::string& layer = LAYERS[i % LAYERS.size()];
      if (i >= 3) graph.link(id, "doodle-" + std::to_string(i - 3) + ".txt", layer);
    }
  }

  void stamp(std::int64_t next) {
    std::string old = GENERATION_PREFIX + std::to_string(generation);
    std::string id = GENERATION_PREFIX + std::to_string(next);
    cache.erase(old);
    cache[id] = {true, false, false, STATE_DIR / id, id};
    for (const std::string& layer : LAYERS) {
      graph.removeFromLayer(old, layer);
      graph.link(id, "doodle-0.txt", layer);
    }
    generation = next;
  }
};

// The generations named in ids; one is what a consistent file holds.
template <typename Ids>
std::set<std::int64_t> generationsIn(const Ids& ids) {
  std::set<std::int64_t> found;
  for (const auto& entry : ids) {
    const std::string& id = entry.first;
    if (id.rfind(GENERATION_PREFIX, 0) == 0) {
      found.insert(std::stoll(id.substr(GENERATION_PREFIX.size())));
    }
  }
  return found;
}

// Runs in the child: saves generation after generation and reports each one finished.
[[noreturn]] inline void saveForever(Workspace workspace, const std::filesystem::path& dir,
                                     std::int64_t first, int reportFd) {
  for (std::int64_t g = first;; ++g) {
    workspace.stamp(g);
    if (commitState(workspace.cache, workspace.graph, dir, {}) != OK) _exit(3);
    if (write(reportFd, &g, sizeof g) != sizeof g) _exit(4);
  }
}

// The last generation the child reported finished before it died; -1 for none.
inline std::int64_t lastReported(int fd) {
  std::int64_t last = -1, g = 0;
  while (read(fd, &g, sizeof g) == sizeof g) last = g;
  return last;
}

// What is wrong with the state on disk, or "" when it is one generation no older than finished.
inline std::string check(const std::filesystem::path& dir, std::int64_t finished,
                         std::int64_t& onDisk) {
  if (settleState(dir) != OK) return "the state could not be settled";
  NodeCache cache;
  std::filesystem::file_time_type time;
  std::string version;
  Wumbix::Mpg graph;
  if (readNodeCache(cache, dir, time, version) != OK || readConnectome(graph, dir) != OK) {
    return "the state could not be read";
  }
  std::set<std::int64_t> inCache = generationsIn(cache);
  if (inCache.size() != 1) return "the node cache holds " + std::to_string(inCache.size());
  onDisk = *inCache.begin();
  for (const std::string& layer : LAYERS) {
    std::set<std::int64_t> inLayer = generationsIn(graph.layers[layer]);
    if (inLayer != inCache) {
      return "layer " + layer + " is not of generation " + std::to_string(onDisk);
    }
  }
  if (onDisk < finished) return "a finished save was lost";
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir / STATE_DIR)) {
    names.insert(entry.path().filename().string());
  }
  if (names != std::set<std::string>{"connectome", "geometer", "node-cache"}) {
    return "leftovers beside the state";
  }
  return "";
}

}  // namespace save_kill_loop

// Makes dir a workspace of doodles doodles and runs kills kills, each at a delay drawn (from seed)
// over the length of one save after the child's first finished save.
inline SaveKillLoopResult runSaveKillLoop(const std::filesystem::path& dir, int doodles, int kills,
                                          unsigned seed) {
  using namespace save_kill_loop;
  using Clock = std::chrono::steady_clock;
  SaveKillLoopResult result;
  if (initWorkspace(dir) != OK) return result;
  Workspace workspace(doodles);
  // One save timed in process gives the span the kills are spread over.
  workspace.stamp(0);
  Clock::time_point start = Clock::now();
  if (commitState(workspace.cache, workspace.graph, dir, {}) != OK) return result;
  auto span = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  std::mt19937 random(seed);
  std::uniform_int_distribution<std::int64_t> delay(0, span.count() * 6 / 5);
  std::int64_t onDisk = 0;
  for (int i = 0; i < kills; ++i) {
    int fds[2];
    if (pipe(fds) != 0) break;
    pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      saveForever(workspace, dir, onDisk + 1, fds[1]);
    }
    close(fds[1]);
    std::int64_t first = 0;
    // A child that hangs before its first save counts as one that saved nothing.
    pollfd report{fds[0], POLLIN, 0};
    bool started = poll(&report, 1, FIRST_SAVE_TIMEOUT_MS) > 0 &&
                   read(fds[0], &first, sizeof first) == sizeof first;
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::int64_t finished = started ? std::max(first, lastReported(fds[0])) : -1;
    close(fds[0]);
    ++result.kills;
    std::string fault = started ? check(dir, finished, onDisk) : "the child saved nothing";
    if (fault.empty()) {
      ++result.consistent;
    } else {
      result.failures.push_back("kill " + std::to_string(i) + ": " + fault);
    }
  }
  return result;
}

#endif  // WUMBIX_TESTS_SUPPORT_SAVE_KILL_LOOP_H_
