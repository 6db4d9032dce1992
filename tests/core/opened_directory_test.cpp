// Whether a session's working directory path still names the directory it opened.
#include "core/opened_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

// Each case opens top/w, changes what that path names, then asks isAt about the same path; only
// content edits, a rename away and back, and a link leading to the moved directory leave it naming
// the opened one.
TEST(OpenedDirectoryTest, IsAtThePathOnlyWhileThePathNamesTheOpenedDirectory) {
  struct Case {
    std::string label;
    std::function<void(const TempDir&)> change;  // what happens to top/w after it was opened
    bool isAt;
  };
  const std::vector<Case> cases = {
      {"left where it was", [](const TempDir&) {}, true},
      {"its content changed",
       [](const TempDir& top) {
         top.write("w/new.txt", "n");
         fs::remove_all(top / "w/sub");
       },
       true},
      {"moved away", [](const TempDir& top) { fs::rename(top / "w", top / "w.old"); }, false},
      {"replaced by another directory",
       [](const TempDir& top) {
         fs::rename(top / "w", top / "w.old");
         // mkdir makes a new w with a new sub, so the path looks as it did but names a different
         // directory.
         top.mkdir("w/sub");
       },
       false},
      {"replaced by a file",
       [](const TempDir& top) {
         fs::rename(top / "w", top / "w.old");
         top.write("w", "not a directory");
       },
       false},
      {"removed",
       [](const TempDir& top) {
         fs::remove_all(top / "w");
       },
       false},
      {"moved away and back",
       [](const TempDir& top) {
         fs::rename(top / "w", top / "w.old");
         fs::rename(top / "w.old", top / "w");
       },
       true},
      {"reached through a link that leads to it",
       [](const TempDir& top) {
         fs::rename(top / "w", top / "w.old");
         // The link target is relative, so top/w leads to top/w.old, which is the directory that
         // was opened.
         fs::create_directory_symlink("w.old", top / "w");
       },
       true},
  };
  for (const Case& c : cases) {
    // A fresh TempDir per case keeps one case's renames and removals out of the next.
    TempDir top;
    top.mkdir("w/sub");
    OpenedDirectory opened(top / "w");
    c.change(top);
    EXPECT_EQ(opened.isAt(top / "w"), c.isAt) << c.label;
  }
}

TEST(OpenedDirectoryTest, NothingOpenedIsAtNoPath) {
  TempDir top;
  // A default-constructed hold, one given a missing path, and one given a regular file all answer
  // false, even for a path that exists.
  EXPECT_FALSE(OpenedDirectory().isAt(top.path()));
  EXPECT_FALSE(OpenedDirectory(top / "absent").isAt(top.path()));
  top.write("file", "f");
  OpenedDirectory file(top / "file");
  EXPECT_FALSE(file.isAt(top / "file"));
}

TEST(OpenedDirectoryTest, AMovedHoldKeepsTheDirectory) {
  TempDir top;
  OpenedDirectory first(top.path());
  // Move construction and move assignment both carry the opened directory over to the destination.
  OpenedDirectory second(std::move(first));
  EXPECT_TRUE(second.isAt(top.path()));
  OpenedDirectory third;
  third = std::move(second);
  EXPECT_TRUE(third.isAt(top.path()));
}
