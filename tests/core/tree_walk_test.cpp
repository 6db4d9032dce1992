/*
 * Checks walkWorkingTree and the TreeListing it returns: which entries are listed, with what name,
 * parent name and directory flag, and in what order. It also covers links, missing roots,
 * unreadable directories and paths too long to open. seenOf and indexOf reduce a listing to a
 * path-keyed map or to a position, so tests can compare contents apart from order. The last test
 * builds a large listing by hand with add and checks that releaseBefore leaves every entry from
 * its index on intact.
 */
#include "core/tree_walk.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/binary_runner.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// relative path -> (name, parent name, is a directory)
using Seen = std::map<std::string, std::tuple<std::string, std::string, bool>>;

// Keyed by relative path, so the comparison ignores walk order; a path listed twice would keep
// only its last entry.
Seen seenOf(const TreeListing& listing) {
  Seen seen;
  for (const TreeEntry& e : listing) {
    seen[std::string(e.relativePath)] = {std::string(e.name()), std::string(e.parentName()),
                                         e.isDirectory};
  }
  return seen;
}

// Returns listing.size() when the path isn't listed, so an index below size() means it was found.
std::size_t indexOf(const TreeListing& listing, const std::string& relativePath) {
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (listing[i].relativePath == relativePath) return i;
  }
  return listing.size();
}

TEST(TreeWalkTest, ListsVisibleEntriesWithNamesAndParents) {
  TempDir dir;
  dir.write("a.txt");
  dir.write("d/b.txt");
  dir.write("d/e/c.txt");
  dir.mkdir("empty");
  const Seen expected = {
      {"a.txt", {"a.txt", "", false}},      {"d", {"d", "", true}},
      {"d/b.txt", {"b.txt", "d", false}},   {"d/e", {"e", "d", true}},
      {"d/e/c.txt", {"c.txt", "e", false}}, {"empty", {"empty", "", true}},
  };
  EXPECT_EQ(seenOf(walkWorkingTree(dir.path())), expected);
}

TEST(TreeWalkTest, LeavesOutHiddenEntriesTheirSubtreesAndNamesWithLineEnds) {
  TempDir dir;
  dir.write("kept.txt");
  dir.write(".wumbix/node-cache");
  dir.write(".git/objects/x");
  dir.write(".profile");
  dir.write("d/.hidden/deep/y");
  dir.write("d/visible");
  dir.write("line\nend");
  dir.write("carriage\rreturn/inner.txt");
  // Any name starting with a dot is left out along with everything below it, at any depth; a name
  // holding a line feed or carriage return is dropped with its subtree too.
  const Seen expected = {
      {"kept.txt", {"kept.txt", "", false}},
      {"d", {"d", "", true}},
      {"d/visible", {"visible", "d", false}},
  };
  EXPECT_EQ(seenOf(walkWorkingTree(dir.path())), expected);
}

TEST(TreeWalkTest, DirectoryComesBeforeItsContentsWhichFollowIt) {
  TempDir dir;
  for (const char* p : {"x/1", "x/y/2", "x/y/3", "z/4", "w", "x/y/z/5"}) dir.write(p);
  TreeListing listing = walkWorkingTree(dir.path());
  // Six files plus the directories x, x/y, x/y/z and z make ten entries; w is a file.
  ASSERT_EQ(listing.size(), 10u);
  // Depth first: a directory's whole subtree directly follows it.
  for (const char* d : {"x", "x/y", "x/y/z", "z"}) {
    std::size_t at = indexOf(listing, d);
    std::string prefix = std::string(d) + "/";
    // i runs past the block right after d whose paths start with d's prefix; no entry after that
    // block, nor any before d, may have the prefix, so the subtree is whole and follows d.
    std::size_t i = at + 1;
    while (i < listing.size() && listing[i].relativePath.rfind(prefix, 0) == 0) ++i;
    for (std::size_t j = i; j < listing.size(); ++j) {
      EXPECT_NE(listing[j].relativePath.rfind(prefix, 0), 0u)
          << d << " then " << listing[j].relativePath;
    }
    for (std::size_t j = 0; j < at; ++j) {
      EXPECT_NE(listing[j].relativePath.rfind(prefix, 0), 0u) << listing[j].relativePath;
    }
  }
}

TEST(TreeWalkTest, DoesNotFollowDirectoryLinksSoALoopEnds) {
  TempDir dir;
  dir.write("d/f.txt");
  // Links to directories are listed as directories but not entered, so up and self end the walk
  // instead of looping; a link to a file and a dangling link count as non-directories.
  fs::create_directory_symlink("..", dir / "d/up");
  fs::create_directory_symlink(".", dir / "self");
  fs::create_symlink("d/f.txt", dir / "file-link");
  fs::create_symlink("nowhere", dir / "dangling");
  const Seen expected = {
      {"d", {"d", "", true}},
      {"d/f.txt", {"f.txt", "d", false}},
      {"d/up", {"up", "d", true}},
      {"self", {"self", "", true}},
      {"file-link", {"file-link", "", false}},
      {"dangling", {"dangling", "", false}},
  };
  EXPECT_EQ(seenOf(walkWorkingTree(dir.path())), expected);
}

TEST(TreeWalkTest, RelativePathsDoNotDependOnHowTheRootIsNamed) {
  TempDir dir;
  dir.write(".outer/work/sub/f.txt");
  fs::create_directory_symlink(dir / ".outer/work", dir / "alias");
  const Seen expected = {
      {"sub", {"sub", "", true}},
      {"sub/f.txt", {"f.txt", "sub", false}},
  };
  // A root below a dot-directory is walked like any other.
  EXPECT_EQ(seenOf(walkWorkingTree(dir / ".outer/work")), expected);
  // Through a link to the root, and through a path holding '..', the relative paths match those of
  // the plain spelling.
  EXPECT_EQ(seenOf(walkWorkingTree(dir / "alias")), expected);
  EXPECT_EQ(seenOf(walkWorkingTree(dir / ".outer/work/sub/..")), expected);
}

TEST(TreeWalkTest, MissingRootGivesNothing) {
  TempDir dir;
  EXPECT_TRUE(walkWorkingTree(dir / "absent").empty());
  dir.write("plain-file");
  EXPECT_TRUE(walkWorkingTree(dir / "plain-file").empty());
}

TEST(TreeWalkTest, DirectoryTooLongToOpenIsListedAndNotedOnly) {
  TempDir dir;
  const std::string deepest = dir.mkdirDeep("deep", PATH_MAX + 500, "leaf.txt");
  dir.write("near.txt");
  TreeListing listing = walkWorkingTree(dir.path());
  ASSERT_EQ(listing.tooLong.size(), 1u);
  const std::string top = listing.tooLong[0];
  // The noted path's length plus one is at least PATH_MAX, and the deepest path lies below it.
  EXPECT_GE(top.size() + 1, std::size_t{PATH_MAX});
  EXPECT_TRUE(deepest.starts_with(top + "/")) << top.size();
  EXPECT_LT(indexOf(listing, top), listing.size());
  EXPECT_LT(indexOf(listing, "near.txt"), listing.size());
  // The too-long directory is listed itself, but nothing below it is.
  for (const TreeEntry& e : listing) EXPECT_FALSE(e.relativePath.starts_with(top + "/"));

  TreeListing moved = std::move(listing);
  EXPECT_EQ(moved.tooLong, std::vector<std::string>{top});
}

TEST(TreeWalkTest, UnreadableDirectoryIsListedWithoutItsContents) {
  TempDir dir;
  dir.write("locked/secret");
  dir.write("open/visible");
  // Handed to the unprivileged user and walked as that user, since mode 0 would not stop a
  // privileged process from reading locked.
  handOverToUnprivileged(dir.path());
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0), 0);
  const Seen expected = {
      {"locked", {"locked", "", true}},
      {"open", {"open", "", true}},
      {"open/visible", {"visible", "open", false}},
  };
  EXPECT_EQ(runUnprivileged([&] {
              const Seen seen = seenOf(walkWorkingTree(dir.path()));
              return seen == expected ? std::string() : testing::PrintToString(seen);
            }),
            "");
}

// Entries of a listing built in memory: d0 .. d99, each holding its files f<i>, so that the
// listing spans several chunks of entries and blocks of text.
TreeListing builtListing(std::size_t files) {
  TreeListing listing;
  for (std::size_t i = 0; i < files; ++i) {
    if (i % 1000 == 0) listing.add(nullptr, "d" + std::to_string(i / 1000), true);
    // parent is the index of the latest directory: for i = 1000k + j, j files have been added
    // since d<k>, so d<k> sits j places before the last entry. For example, i = 1000 adds d1 at
    // index 1001, and its first file's parent is 1002 - 1 - 0 = 1001.
    std::size_t parent = listing.size() - 1 - i % 1000;
    listing.add(&listing[parent], "f" + std::to_string(i) + std::string(20, 'x'), false);
  }
  return listing;
}

TEST(TreeWalkTest, ReleasingTheEntriesBeforeAnIndexKeepsTheRestWhole) {
  TreeListing reference = builtListing(150000);
  std::vector<std::string> paths;
  for (const TreeEntry& e : reference) paths.emplace_back(e.relativePath);
  for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{43690}, std::size_t{43691},
                         std::size_t{100000}, paths.size() - 1, paths.size()}) {
    TreeListing listing = builtListing(150000);
    // Releases in growing steps up to at, as a reader moving forward would, then at itself; with
    // at = paths.size() every entry goes and the check below reads nothing.
    for (std::size_t step = 0; step <= at; step += 4096) listing.releaseBefore(step);
    listing.releaseBefore(at);
    std::size_t wrong = 0;
    // Only entries from at on are read, each compared with the untouched reference by path, name
    // and parent name.
    for (std::size_t i = at; i < listing.size(); ++i) {
      const TreeEntry& e = listing[i];
      if (e.relativePath != paths[i] || e.name() != reference[i].name() ||
          e.parentName() != reference[i].parentName()) {
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u) << "released before " << at;
  }
}

}  // namespace
