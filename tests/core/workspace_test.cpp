/*
 * Tests workspace initialisation and detection against a real temporary directory. Init is checked
 * for the layout it creates, for the node-cache file's header and records, and for the records a
 * read of that file gives back. Refused and failing inits must leave nothing behind and report the
 * right error code. An init must also clear a directory left by a killed init only when that
 * directory exactly matches what init makes. The helpers parse the node-cache bytes directly, with
 * the header taking the first 21 bytes and one record per line after it.
 */
#include "core/workspace.h"

#include <gtest/gtest.h>
#include <limits.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/node_cache_file.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Gives the record lines after the 21-byte header as a set, so the order in which init wrote the
// records does not matter, and repeated lines count once.
std::set<std::string> recordLines(const std::string& nodeCache) {
  std::set<std::string> lines;
  // Clamping to the content's size keeps substr from throwing on a file shorter than the header;
  // such a file then yields no lines.
  std::istringstream rest(nodeCache.substr(std::min<std::size_t>(21, nodeCache.size())));
  for (std::string line; std::getline(rest, line);) lines.insert(line);
  return lines;
}

std::int64_t headerNanoseconds(const std::string& nodeCache) {
  std::uint64_t low = 0;
  // Reads bytes 4 to 11 as a little-endian unsigned count, byte 11 being the most significant. For
  // example, a 0x01 at byte 4 with zeros elsewhere gives 1, and a 0x01 at byte 5 gives 256.
  for (int i = 7; i >= 0; --i) low = low << 8 | static_cast<unsigned char>(nodeCache[4 + i]);
  return static_cast<std::int64_t>(low);
}

// A directory whose path is so long that init's temporary directory fits below it but the
// connectome inside that does not, so that initialisation fails after it has made the first.
fs::path nearPathMax(const TempDir& root) {
  fs::path dir = root.path();
  // Length of what init puts inside the given directory: a separator, the prefix, eight
  // characters, and then the connectome directory.
  const std::size_t inside = ("/" + INIT_TEMP_PREFIX + "12345678/connectome").size();
  // With dir exactly target characters long, dir plus inside is PATH_MAX + 2, three over the
  // longest path of PATH_MAX - 1. Dropping "/connectome" (11 characters) leaves PATH_MAX - 9, so
  // the temporary directory still fits.
  const std::size_t target = PATH_MAX - 1 - inside + 3;
  // Grows the path in 200-character components, each within a single name's limit, until one more
  // would pass the target.
  while (dir.native().size() + 1 + 200 < target) {
    dir /= std::string(200, 'd');
    fs::create_directory(dir);
  }
  // The last component pads the path to exactly target characters; the loop's bound keeps it at
  // 200 or fewer.
  dir /= std::string(target - dir.native().size() - 1, 'e');
  fs::create_directory(dir);
  return dir;
}

TEST(WorkspaceTest, InitCreatesStateDirectoriesAndThreeRecords) {
  TempDir dir;
  // Init must make the state, connectome and geometer directories. The connectome must be empty,
  // and no history file may exist yet.
  ASSERT_EQ(initWorkspace(dir.path()), OK);
  for (const fs::path& sub : {STATE_DIR, CONNECTOME_DIR, GEOMETER_DIR}) {
    EXPECT_TRUE(fs::is_directory(dir / sub)) << sub;
  }
  EXPECT_TRUE(fs::is_empty(dir / CONNECTOME_DIR));
  EXPECT_FALSE(dir.exists(STATE_DIR / "history.txt"));

  const std::string content = dir.read(NODE_CACHE_PATH);
  ASSERT_GE(content.size(), 21u);
  EXPECT_EQ(content.substr(0, 4), "0.0,");
  EXPECT_EQ(content[20], '\n');
  // Bytes 12 to 19 of the header must all be zero, and byte 20 must end the header line.
  EXPECT_EQ(std::string(content, 12, 8), std::string(8, '\0'));
  EXPECT_EQ(recordLines(content),
            (std::set<std::string>{".wumbix/origin,1", ".wumbix/base,3", ".wumbix/meta,3"}));
  // The header holds Unix time, not the file clock's own count.
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  // Allows an hour's difference, so a slow run passes, while a count kept on another clock's epoch
  // would not.
  EXPECT_LT(std::abs(now - headerNanoseconds(content)), std::int64_t{3600} * 1000000000);
}

TEST(WorkspaceTest, InitialisedWorkspaceLoadsTheSpecialDoodles) {
  TempDir dir;
  ASSERT_EQ(initWorkspace(dir.path()), OK);
  NodeCache cache;
  fs::file_time_type time;
  std::string version;
  ASSERT_EQ(readNodeCache(cache, dir.path(), time, version), OK);
  EXPECT_EQ(version, NODE_CACHE_VERSION);
  ASSERT_EQ(cache.size(), 3u);
  for (const std::string& id : {ORIGIN, BASE, META}) {
    ASSERT_TRUE(cache.count(id)) << id;
    EXPECT_EQ(cache[id].path, STATE_DIR / id);
    EXPECT_TRUE(cache[id].abstract) << id;
    EXPECT_EQ(cache[id].layer, id != ORIGIN) << id;
  }
}

// Anything at the state path makes the directory count as a workspace, even a symlink whose target
// is missing, so the check must not follow links.
TEST(WorkspaceTest, IsInitializedWhenAnythingIsAtTheStatePath) {
  struct Case {
    std::string name;
    void (*prepare)(const TempDir&);
    bool expected;
  };
  const std::vector<Case> cases = {
      {"nothing", [](const TempDir&) {}, false},
      {"a directory", [](const TempDir& d) { d.mkdir(STATE_DIR); }, true},
      {"a plain file", [](const TempDir& d) { d.write(STATE_DIR); }, true},
      {"a dangling link",
       [](const TempDir& d) { fs::create_symlink(d / "nowhere", d / STATE_DIR); }, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.prepare(dir);
    EXPECT_EQ(isInitialized(dir.path()), c.expected) << c.name;
  }
  TempDir dir;
  // A directory that does not exist is not initialised, rather than being an error.
  EXPECT_FALSE(isInitialized(dir / "missing"));
}

TEST(WorkspaceTest, InitOnAWorkspaceIsRefusedSilentlyAndChangesNothing) {
  for (bool plainFile : {false, true}) {
    TempDir dir;
    if (plainFile) {
      dir.write(STATE_DIR, "not a directory");
    } else {
      ASSERT_EQ(initWorkspace(dir.path()), OK);
    }
    // For the plain-file case the state path itself is compared; otherwise the node cache is,
    // since a second init must not rewrite it.
    const fs::path probe = plainFile ? STATE_DIR : NODE_CACHE_PATH;
    const std::string before = dir.read(probe);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    std::error_code reason;
    EXPECT_EQ(initWorkspace(dir.path(), &reason), INVALID_TARGET) << plainFile;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(dir.read(probe), before) << plainFile;
  }
}

TEST(WorkspaceTest, InitThatTheFileSystemRefusesFailsAndLeavesNoStateDirectory) {
  TempDir root;
  root.write("file");
  struct Case {
    std::string name;
    fs::path dir;
    std::errc reason;
  };
  const std::vector<Case> cases = {
      {"missing directory", root / "missing", std::errc::no_such_file_or_directory},
      {"a regular file", root / "file", std::errc::not_a_directory},
      {"below a regular file", root / "file" / "sub", std::errc::not_a_directory},
      {"name too long", root / std::string(NAME_MAX + 1, 'n'), std::errc::filename_too_long},
      {"state directory made, connectome refused", nearPathMax(root), std::errc::filename_too_long},
  };
  for (const Case& c : cases) {
    std::error_code reason;
    // Each case must fail with the exact errno condition. The last case fails only after init has
    // created its temporary directory.
    EXPECT_EQ(initWorkspace(c.dir, &reason), FAILED) << c.name;
    EXPECT_EQ(reason, c.reason) << c.name << ": " << reason.message();
    std::error_code ec;
    // Uses symlink_status so a dangling link at the state path would also count. The error_code
    // form keeps the call from throwing when the target lies below a regular file.
    EXPECT_FALSE(fs::exists(fs::symlink_status(c.dir / STATE_DIR, ec))) << c.name;
    // Where the target directory exists, it must end up empty; for the last case, this means init
    // removed the temporary directory it had created.
    if (fs::is_directory(c.dir, ec)) {
      EXPECT_TRUE(fs::is_empty(c.dir)) << c.name;
    }
  }
}

// What an init that was killed left under its temporary name is no workspace, never fails the
// next init, and goes with it; anything else of a like name is left alone.
TEST(WorkspaceTest, InitClearsWhatAKilledInitLeftAndNothingElse) {
  // A temporary name as a killed init would leave it; 197 also tries an upper-case spelling and a
  // name one character longer, and neither of those may be touched.
  const std::string leftover = INIT_TEMP_PREFIX + "0badcafe";
  struct Case {
    std::string name;
    void (*plant)(const TempDir&, const fs::path& entry);
    bool cleared;
  };
  const std::vector<Case> cases = {
      {"cut short after its first directory",
       [](const TempDir& d, const fs::path& e) { d.mkdir(e); }, true},
      {"cut short before its rename",
       [](const TempDir& d, const fs::path& e) {
         d.mkdir(e / "connectome");
         d.mkdir(e / "geometer");
         d.write(e / "node-cache", "0.0,");
       },
       true},
      {"holding a file of the user's",
       [](const TempDir& d, const fs::path& e) {
         d.mkdir(e / "connectome");
         d.write(e / "notes.txt", "mine");
       },
       false},
      {"holding a layer file",
       [](const TempDir& d, const fs::path& e) { d.write(e / "connectome" / "ideas", "x,y\n"); },
       false},
      {"a plain file", [](const TempDir& d, const fs::path& e) { d.write(e, "mine"); }, false},
      {"a link to a directory",
       [](const TempDir& d, const fs::path& e) {
         d.mkdir("elsewhere");
         fs::create_symlink("elsewhere", d / e);
       },
       false},
  };
  for (const Case& c : cases) {
    for (const std::string& name : {leftover, INIT_TEMP_PREFIX + "0BADCAFE", leftover + "9"}) {
      SCOPED_TRACE(c.name + " as " + name);
      TempDir dir;
      c.plant(dir, name);
      const auto before = contentsBelow(dir.path());
      // A leftover temporary directory alone must not make the directory count as initialised.
      EXPECT_FALSE(isInitialized(dir.path()));
      ASSERT_EQ(initWorkspace(dir.path()), OK);
      auto after = contentsBelow(dir.path());
      // Removes what the successful init added, so only entries that existed before remain to
      // compare.
      std::erase_if(after, [](const auto& entry) { return entry.first.starts_with(".wumbix/"); });
      after.erase(".wumbix");
      // Only an exact leftover name holding nothing beyond what init makes is removed; every other
      // case must be left byte-for-byte as it was.
      if (c.cleared && name == leftover) {
        EXPECT_TRUE(after.empty());
      } else {
        EXPECT_EQ(after, before);
      }
    }
  }
}

}  // namespace
