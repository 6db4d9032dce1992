/*
 * Checks that LastWriteTimes, built from a tree walk's listing and the tree's root, yields one
 * time per listing entry at that entry's index. A symbolic link gets its target's time and a
 * dangling one its own. An entry removed after the walk gets the clock's minimum.
 */
#include "core/last_write_times.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <map>
#include <string>

#include "core/tree_walk.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Set 1000 hours before start-up, so no time the tests set can match a write made during the run.
const fs::file_time_type LONG_AGO = fs::file_time_type::clock::now() - 1000h;

// The times by relative path.
std::map<std::string, fs::file_time_type> timesOf(const TreeListing& listing, const fs::path& dir) {
  LastWriteTimes times(listing, dir);
  // got is indexed like the listing, so got[i] belongs to listing[i].
  const std::vector<fs::file_time_type>& got = times.get();
  std::map<std::string, fs::file_time_type> byPath;
  for (std::size_t i = 0; i < listing.size(); ++i)
    byPath[std::string(listing[i].relativePath)] = got[i];
  return byPath;
}

fs::file_time_type ownTime(const fs::path& path) {
  struct stat st;
  // lstat reads the link itself rather than its target, which is the time a dangling link is
  // expected to get.
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return std::chrono::file_clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(st.st_mtim.tv_sec)) +
      std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

TEST(LastWriteTimesTest, EachKindOfEntryGetsTheTimeAWriteToItChanges) {
  TempDir dir;
  dir.write("d/f.txt");
  fs::create_symlink("d/f.txt", dir / "file-link");
  fs::create_directory_symlink("d", dir / "dir-link");
  fs::create_symlink("nowhere", dir / "dangling");
  dir.write("gone.txt");
  fs::last_write_time(dir / "d/f.txt", LONG_AGO);
  // Set only after f.txt was written into d, because creating a file in a directory changes that
  // directory's time.
  fs::last_write_time(dir / "d", LONG_AGO + 1s);
  TreeListing listing = walkWorkingTree(dir.path());
  // Removed only after the walk, so the listing still holds gone.txt.
  fs::remove(dir / "gone.txt");

  const std::map<std::string, fs::file_time_type> expected = {
      {"d", LONG_AGO + 1s},
      {"d/f.txt", LONG_AGO},
      {"file-link", LONG_AGO},  // its target's, not its own, which is now
      {"dir-link", LONG_AGO + 1s},
      {"dangling", ownTime(dir / "dangling")},
      {"gone.txt", fs::file_time_type::min()},  // removed after the walk: never counts as new
  };
  EXPECT_EQ(timesOf(listing, dir.path()), expected);
}

TEST(LastWriteTimesTest, ATreeOfManyBlocksGetsEachEntrysOwnTime) {
  TempDir dir;
  std::map<std::string, fs::file_time_type> expected;
  // 3000 files are spread by i % 7 over seven directories, each one millisecond later than the one
  // before, so no two files share a time.
  for (int i = 0; i < 3000; ++i) {
    std::string path = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    dir.write(path);
    fs::file_time_type time = LONG_AGO + std::chrono::milliseconds(i);
    fs::last_write_time(dir / path, time);
    expected[path] = time;
  }
  // Directory times are set last because every write into a directory changes its time; d3, for
  // instance, ends at LONG_AGO minus three hours.
  for (int d = 0; d < 7; ++d) {
    std::string path = "d" + std::to_string(d);
    fs::last_write_time(dir / path, LONG_AGO - std::chrono::hours(d));
    expected[path] = LONG_AGO - std::chrono::hours(d);
  }
  EXPECT_EQ(timesOf(walkWorkingTree(dir.path()), dir.path()), expected);
}

}  // namespace
