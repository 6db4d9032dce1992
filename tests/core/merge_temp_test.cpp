#include "core/merge_temp.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A working tree "tree" with its state directory, beside a directory "outside".
class MergeTempTest : public testing::Test {
 protected:
  void SetUp() override {
    scratch.mkdir("tree/.wumbix");
    scratch.mkdir("outside");
  }
  fs::path root() const { return scratch / "tree"; }
  void note(const std::string& lines) const {
    scratch.write(fs::path("tree") / MERGE_TEMP_NOTE_PATH, lines);
  }
  bool noted() const { return scratch.exists(fs::path("tree") / MERGE_TEMP_NOTE_PATH); }

  TempDir scratch;
};

// What a kill leaves at each point: the note alone, the note and the written file, or the note
// after the file was put in place.
TEST_F(MergeTempTest, ALeftoverNotedByAKilledMergeIsCleared) {
  scratch.write("tree/d/.m.md.wumbix-merge", "half a text");
  scratch.write("tree/d/m.md", "merged");
  note("d/.m.md.wumbix-merge\n.gone.wumbix-merge\nd/.m.md.wumbix-merge\n");
  clearMergeLeftover(root());
  EXPECT_FALSE(scratch.exists("tree/d/.m.md.wumbix-merge"));
  EXPECT_EQ(scratch.read("tree/d/m.md"), "merged");
  EXPECT_FALSE(noted());
  clearMergeLeftover(root());  // nothing noted: nothing to do
  EXPECT_FALSE(noted());
}

TEST_F(MergeTempTest, NothingButARegularFileOfOurNameInsideTheTreeIsRemoved) {
  scratch.write("outside/.far.wumbix-merge", "far");
  fs::create_directory_symlink(scratch / "outside", root() / "link");
  scratch.mkdir("tree/.dir.wumbix-merge");
  scratch.write("tree/plain.txt", "plain");
  scratch.write("tree/.mine.wumbix-merge", "a user's own file, never noted");
  scratch.write("tree/.wumbix/.node-cache.wumbix-merge", "state");
  const struct {
    const char* line;
    bool noteKept;  // what is noted is still there, so the note stays
  } cases[] = {
      {"../outside/.far.wumbix-merge", false},
      {"link/.far.wumbix-merge", true},
      {".dir.wumbix-merge", true},
      {"plain.txt", false},
      {".wumbix/.node-cache.wumbix-merge", false},
      {"/tmp/.x.wumbix-merge", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    note(std::string(c.line) + "\n");
    const auto before = entriesBelow(scratch.path());
    clearMergeLeftover(root());
    EXPECT_EQ(noted(), c.noteKept);
    note(std::string(c.line) + "\n");
    EXPECT_EQ(entriesBelow(scratch.path()), before);
  }
  EXPECT_EQ(scratch.read("tree/.mine.wumbix-merge"), "a user's own file, never noted");
}

TEST_F(MergeTempTest, ALineCutOffIsNeverActedOn) {
  scratch.write("tree/.m.md.wumbix-merge", "text");
  scratch.write("tree/.m.md.wumbix-merge2", "someone's");
  note(".m.md.wumbix-merge\n.m.md.wumbix-merge");
  clearMergeLeftover(root());
  EXPECT_FALSE(scratch.exists("tree/.m.md.wumbix-merge"));
  EXPECT_TRUE(scratch.exists("tree/.m.md.wumbix-merge2"));
  EXPECT_TRUE(noted());
}

TEST_F(MergeTempTest, AWrittenFileLeavesNeitherTheTemporaryFileNorTheNote) {
  scratch.write("tree/d/old.md", "old");
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing);
    const fs::path target = replacing ? "d/old.md" : "d/new.md";
    EXPECT_EQ(writeMergedFile(root(), target, replacing, "merged"), OK);
    EXPECT_EQ(scratch.read(fs::path("tree") / target), "merged");
    EXPECT_EQ(entriesBelow(scratch / "tree/d"), (std::set<std::string>{"new.md", "old.md"}));
    EXPECT_FALSE(noted());
  }
  std::error_code reason;
  EXPECT_EQ(writeMergedFile(root(), "d/new.md", false, "again", &reason), FAILED);
  EXPECT_EQ(reason, std::errc::file_exists);
  EXPECT_EQ(scratch.read("tree/d/new.md"), "merged");
}

TEST_F(MergeTempTest, AFileInTheTemporaryFilesPlaceIsNeitherUsedNorNoted) {
  scratch.write("tree/.m.md.wumbix-merge", "a user's own");
  std::error_code reason;
  EXPECT_EQ(writeMergedFile(root(), "m.md", false, "merged", &reason), FAILED);
  EXPECT_EQ(reason, std::errc::file_exists);
  EXPECT_FALSE(scratch.exists("tree/m.md"));
  EXPECT_FALSE(noted());
  clearMergeLeftover(root());
  EXPECT_EQ(scratch.read("tree/.m.md.wumbix-merge"), "a user's own");
}

// A link at the note's name is never written through. One that leads to a file is read as the
// note and cleared with it, as a merge clears a leftover first; one that leads nowhere stops the
// write before anything is made.
TEST_F(MergeTempTest, TheNoteIsNeverWrittenThroughASymbolicLink) {
  scratch.write("outside/notes", "kept\n");
  fs::permissions(scratch / "outside/notes", fs::perms(0640));
  const fs::path note = root() / MERGE_TEMP_NOTE_PATH;
  fs::create_symlink(scratch / "outside/notes", note);
  clearMergeLeftover(root());
  EXPECT_EQ(writeMergedFile(root(), "m.md", false, "merged"), OK);
  EXPECT_EQ(scratch.read("tree/m.md"), "merged");
  EXPECT_FALSE(fs::exists(fs::symlink_status(note)));

  fs::create_symlink(scratch / "outside/made", note);
  clearMergeLeftover(root());
  EXPECT_EQ(writeMergedFile(root(), "n.md", false, "merged"), FAILED);
  EXPECT_FALSE(scratch.exists("tree/n.md"));
  EXPECT_FALSE(scratch.exists("tree/.n.md.wumbix-merge"));
  EXPECT_EQ(entriesBelow(scratch / "outside"), std::set<std::string>{"notes"});
  EXPECT_EQ(scratch.read("outside/notes"), "kept\n");
  EXPECT_EQ(fs::status(scratch / "outside/notes").permissions(), fs::perms(0640));
}

}  // namespace
