#include "core/tree_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A working tree "tree" beside a directory "outside" that no operation may reach.
class TreePathTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch.write("outside/victim.txt", "keep");
    scratch.write("outside/sub/victim.txt", "keep");
    scratch.write("tree/d/own.txt", "own");
    fs::create_symlink(scratch / "outside", root() / "link");
    scratch.mkdir("tree/real");
    fs::create_symlink(scratch / "outside", root() / "real/link");
  }
  fs::path root() const { return scratch / "tree"; }
  void expectOutsideIntact() {
    EXPECT_EQ(scratch.read("outside/victim.txt"), "keep");
    EXPECT_EQ(scratch.read("outside/sub/victim.txt"), "keep");
    EXPECT_FALSE(scratch.exists("outside/moved.txt"));
  }

  TempDir scratch;
};

TEST_F(TreePathTest, AnyDirectoryOnThePathThatIsALinkRefusesTheOperation) {
  for (const char* path : {"link/victim.txt", "link/sub/victim.txt", "real/link/victim.txt"}) {
    SCOPED_TRACE(path);
    std::error_code reason;
    EXPECT_EQ(removeTreeEntry(root(), path, &reason), FAILED);
    EXPECT_EQ(reason, symlinkOnPathError());
    reason.clear();
    fs::path to = fs::path(path).parent_path() / "moved.txt";
    EXPECT_EQ(renameTreeEntry(root(), path, to, &reason), FAILED);
    EXPECT_EQ(reason, symlinkOnPathError());
    // Nor may a rename's target lie through a link.
    EXPECT_EQ(renameTreeEntry(root(), "d/own.txt", to, &reason), FAILED);
    EXPECT_TRUE(scratch.exists("tree/d/own.txt"));
    expectOutsideIntact();
  }
  EXPECT_EQ(removeTreeEntry(root(), "../outside/victim.txt"), FAILED);
  EXPECT_EQ(removeTreeEntry(root(), scratch / "outside/victim.txt"), FAILED);
  expectOutsideIntact();
}

TEST_F(TreePathTest, TheEntryItselfMayBeALinkAndIsActedOnAsTheLink) {
  EXPECT_EQ(renameTreeEntry(root(), "link", "renamed"), OK);
  EXPECT_TRUE(fs::is_symlink(root() / "renamed"));
  EXPECT_EQ(removeTreeEntry(root(), "renamed"), OK);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "renamed")));
  expectOutsideIntact();
}

TEST_F(TreePathTest, RemoveAndRenameInsideTheTree) {
  std::error_code reason;
  EXPECT_EQ(renameTreeEntry(root(), "d/own.txt", "real/own.txt"), OK);
  EXPECT_EQ(scratch.read("tree/real/own.txt"), "own");
  scratch.write("tree/real/taken.txt", "taken");
  EXPECT_EQ(renameTreeEntry(root(), "real/own.txt", "real/taken.txt", &reason), FAILED);
  EXPECT_EQ(reason, std::errc::file_exists);
  EXPECT_EQ(scratch.read("tree/real/taken.txt"), "taken");
  EXPECT_EQ(removeTreeEntry(root(), "real", &reason), FAILED);
  EXPECT_EQ(reason, std::errc::directory_not_empty);
  EXPECT_EQ(removeTreeEntry(root(), "real/own.txt"), OK);
  EXPECT_EQ(removeTreeEntry(root(), "d"), OK);  // an empty directory
  EXPECT_FALSE(scratch.exists("tree/d"));
  // Already gone, or its directory gone or turned into a file: removed as asked.
  for (const char* gone : {"real/own.txt", "nosuch/x.txt", "real/taken.txt/x"}) {
    EXPECT_EQ(removeTreeEntry(root(), gone), OK) << gone;
  }
}

// A record can come to name the state directory (a doodle called ".wumbix" made into a file
// doodle, or a crafted record): renaming or removing it would carry the whole workspace away.
TEST_F(TreePathTest, TheStateDirectoryIsNeverMovedOrRemovedWhateverTheSpelling) {
  scratch.write("tree/.wumbix/node-cache", "state");
  for (const char* path : {".wumbix", ".wumbix/node-cache", "./.wumbix", "./.wumbix/node-cache",
                           ".//.wumbix/node-cache", ".wumbix/./node-cache", ".wumbix/",
                           "d/../.wumbix/node-cache", "d/../.wumbix"}) {
    SCOPED_TRACE(path);
    std::error_code reason;
    EXPECT_EQ(renameTreeEntry(root(), path, "moved", &reason), FAILED);
    EXPECT_EQ(reason, std::errc::operation_not_permitted);
    EXPECT_EQ(removeTreeEntry(root(), path), FAILED);
    EXPECT_EQ(renameTreeEntry(root(), "d/own.txt", fs::path(path) / "own.txt"), FAILED);
  }
  EXPECT_EQ(scratch.read("tree/.wumbix/node-cache"), "state");
  EXPECT_TRUE(scratch.exists("tree/d/own.txt"));
}

// The check says in advance what the removal will say, and removes nothing itself.
TEST_F(TreePathTest, CheckTreeRemovalForeseesTheRemoval) {
  scratch.mkdir("tree/empty");
  scratch.write("tree/.wumbix/node-cache", "state");
  struct Case {
    const char* path;
    std::error_code reason;  // empty: the removal can be made
  };
  const Case cases[] = {
      {"d/own.txt", {}},
      {"empty", {}},
      {"nosuch.txt", {}},
      {"nosuch/x.txt", {}},
      {"d/own.txt/x", {}},
      {"real", std::make_error_code(std::errc::directory_not_empty)},
      {"link/victim.txt", symlinkOnPathError()},
      {"real/link/sub/victim.txt", symlinkOnPathError()},
      {".wumbix/node-cache", std::make_error_code(std::errc::operation_not_permitted)},
      {"link", {}},  // the link itself goes, last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto before = entriesBelow(scratch.path());
    std::error_code reason;
    EXPECT_EQ(checkTreeRemoval(root(), c.path, &reason), c.reason ? FAILED : OK);
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(entriesBelow(scratch.path()), before);
    std::error_code removal;
    EXPECT_EQ(removeTreeEntry(root(), c.path, &removal), c.reason ? FAILED : OK);
    EXPECT_EQ(removal, c.reason);
  }
  expectOutsideIntact();
}

}  // namespace
