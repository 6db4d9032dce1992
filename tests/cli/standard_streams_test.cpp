// A wumbix started with a standard stream closed, end to end: the state files it opens must not
// take the stream's number, or the output lands in them and the input is read from them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/connectome_file.h"
#include "core/mpg.h"
#include "core/node_cache_file.h"
#include "core/types.h"
#include "tests/support/binary_runner.h"
#include "tests/support/repl_transcript.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string MAKE_AND_SAVE_Z = "layer Z\nsave\nquit\nn\n";

// Texts only the program's output holds; none of the state files has them.
const std::vector<std::string> OUTPUT_TEXTS = {
    "Loading", "Refresh", "Saving", "Wumbix Saved", "layermask", "[origin]", "Save changes"};

// What a save leaves in the state directory, free of the save's time and of hash order: each
// file's lines in order, the node cache's after its header, which carries the time, and the
// history's commands without the times above them.
std::map<std::string, std::multiset<std::string>> savedFiles(const TempDir& dir) {
  std::map<std::string, std::multiset<std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir / STATE_DIR)) {
    const std::string name = fs::relative(entry.path(), dir.path()).string();
    if (!entry.is_regular_file()) {
      files[name] = {"(not a file)"};
      continue;
    }
    std::string content = dir.read(name);
    if (name == NODE_CACHE_PATH) {
      std::string version;
      content.erase(0, readNodeCacheHeader(content, version));
      content += "version " + version + "\n";
    }
    std::multiset<std::string> lines = linesOf(content);
    if (name == STATE_DIR / "history.txt")
      std::erase_if(lines, [](const std::string& line) { return line.rfind("### ", 0) == 0; });
    files[name] = lines;
  }
  return files;
}

// With no output stream of its own, the first file the program opens, the lock, got number 1
// and took the frame; with none for errors either, the save's new node cache got number 2.
TEST(ClosedStreamTest, ClosedOutputStreamsLeaveTheStateFilesFreeOfOutputAndTheSaveWhole) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  const std::vector<Case> cases = {
      {"stdout closed", [] { close(STDOUT_FILENO); }},
      {"stdout and stderr closed",
       [] {
         close(STDOUT_FILENO);
         close(STDERR_FILENO);
       }},
  };
  TempDir open;
  ASSERT_EQ(runWumbix(open.path(), {"init"}).status, 0);
  RunResult control = runWumbix(open.path(), {}, MAKE_AND_SAVE_Z);
  ASSERT_EQ(control.status, 0) << control.err;
  ASSERT_NE(control.out.find("Wumbix Saved"), std::string::npos) << control.out;
  const auto expected = savedFiles(open);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir work;
    ASSERT_EQ(runWumbix(work.path(), {"init"}).status, 0);
    RunResult r = runWumbixPrepared(work.path(), {}, MAKE_AND_SAVE_Z, c.prepare);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");

    EXPECT_TRUE(work.exists(LOCK_PATH));
    EXPECT_EQ(work.read(LOCK_PATH), "");
    for (const auto& entry : fs::recursive_directory_iterator(work / STATE_DIR)) {
      if (!entry.is_regular_file()) continue;
      const std::string content = work.read(fs::relative(entry.path(), work.path()));
      for (const std::string& text : OUTPUT_TEXTS)
        EXPECT_EQ(content.find(text), std::string::npos) << entry.path() << " holds " << text;
    }

    NodeCache cache;
    fs::file_time_type time;
    std::string version;
    EXPECT_EQ(readNodeCache(cache, work.path(), time, version), OK);
    EXPECT_EQ(version, "0.0");
    EXPECT_TRUE(cache.count("Z")) << "Z is recorded";
    Wumbix::Mpg graph;
    EXPECT_EQ(readConnectome(graph, work.path()), OK);
    EXPECT_TRUE(graph.hasLayer("Z"));
    // Nothing left over and nothing else written than with the streams open.
    EXPECT_EQ(savedFiles(work), expected);
  }
}

// With no input stream, the lock file was read as the commands. A closed input is an input
// that has ended: the quit question gets the empty answer, which saves.
TEST(ClosedStreamTest, AClosedInputEndsAtOnceAndNeverReadsTheLockFile) {
  TempDir dir;
  ASSERT_EQ(runWumbix(dir.path(), {"init"}).status, 0);
  const std::string commands = "layer Z\nsave\n";
  dir.write(LOCK_PATH, commands);

  RunResult r = runWumbixPrepared(dir.path(), {}, "", [] { close(STDIN_FILENO); });
  EXPECT_EQ(r.out, startup(dir) + QUIT_QUESTION + SAVED);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(dir.exists(CONNECTOME_DIR / "Z"));
  EXPECT_EQ(dir.read(LOCK_PATH), commands);

  NodeCache cache;
  fs::file_time_type time;
  std::string version;
  EXPECT_EQ(readNodeCache(cache, dir.path(), time, version), OK);
  EXPECT_EQ(version, "0.0");
  EXPECT_FALSE(cache.count("Z"));
  Wumbix::Mpg graph;
  EXPECT_EQ(readConnectome(graph, dir.path()), OK);
  EXPECT_FALSE(graph.hasLayer("Z"));
}

}  // namespace
