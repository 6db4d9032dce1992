// Copying a doodle's entry out of the tree, as the unprivileged user that file modes apply to.
#include "core/tree_copy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "tests/support/binary_runner.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A source tree and a destination, both the unprivileged user's own.
class TreeCopyTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!canRunUnprivileged()) GTEST_SKIP() << "no user here that file modes apply to";
  }

  void handOver() const {
    handOverToUnprivileged(source.path());
    handOverToUnprivileged(destination.path());
  }

  // Copies relative as the unprivileged user, with a cap on every file written when one is
  // given: empty when the copy succeeded, else why not.
  std::string copyUnprivileged(const fs::path& relative, rlim_t fileSizeLimit = 0) const {
    return runUnprivileged([&] {
      umask(022);
      if (fileSizeLimit > 0) {
        rlimit limit{fileSizeLimit, fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);
      }
      std::error_code reason;
      if (copyTreeEntry(source.path(), relative, destination / relative, &reason) == OK) {
        return std::string();
      }
      return "FAILED: " + reason.message();
    });
  }

  static unsigned modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
  }

  TempDir source;
  TempDir destination;
};

// Made with its mode at once, a folder its owner can't write could not take its first file, and
// the empty copy left would stand in the way of the next export.
TEST_F(TreeCopyTest, AFolderIsFilledBeforeItTakesTheSourcesMode) {
  for (unsigned mode : {0555u, 0500u, 0750u}) {
    SCOPED_TRACE(mode);
    const std::string folder = "shelf" + std::to_string(mode);
    source.write(folder + "/a.md", "a");
    source.write(folder + "/b.md", "b");
    handOver();
    ASSERT_EQ(chmod((source / folder).c_str(), mode), 0);
    EXPECT_EQ(copyUnprivileged(folder), "");
    EXPECT_EQ(destination.read(folder + "/a.md"), "a");
    EXPECT_EQ(destination.read(folder + "/b.md"), "b");
    EXPECT_EQ(modeOf(destination / folder), mode);
  }
}

// A copy cut short by a full disk or a size limit would pass for a whole one: the next copy
// keeps what is there.
TEST_F(TreeCopyTest, AFileWhoseWriteFailsIsRemovedAndCopiedWholeTheNextTime) {
  const std::string big(5000, 'x');
  source.write("big.md", big);
  source.write("shelf/big.md", big);
  source.write("shelf/small.md", "small");
  handOver();
  EXPECT_EQ(copyUnprivileged("big.md", 1000), "FAILED: File too large");
  EXPECT_FALSE(destination.exists("big.md"));
  EXPECT_EQ(copyUnprivileged("shelf", 1000), "FAILED: File too large");
  EXPECT_FALSE(destination.exists("shelf/big.md"));

  EXPECT_EQ(copyUnprivileged("big.md"), "");
  EXPECT_EQ(copyUnprivileged("shelf"), "");
  EXPECT_EQ(destination.read("big.md"), big);
  EXPECT_EQ(destination.read("shelf/big.md"), big);
  EXPECT_EQ(destination.read("shelf/small.md"), "small");
  EXPECT_EQ(entriesBelow(destination.path()),
            (std::set<std::string>{"big.md", "shelf", "shelf/big.md", "shelf/small.md"}));
}

}  // namespace
