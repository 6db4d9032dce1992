#include "core/merge_temp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>
#include <string>

#include "core/atomic_write.h"
#include "core/names.h"
#include "core/regular_file.h"
#include "core/tree_path.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view TEMP_SUFFIX = ".wumbix-merge";

fs::path tempPathFor(const fs::path& target) {
  return target.parent_path() / ("." + target.filename().string() + std::string(TEMP_SUFFIX));
}

// Only a name tempPathFor makes, at a place inside the tree, is ever removed as a leftover.
bool isOwnTempPath(const fs::path& path) {
  if (!isPathInsideTree(path) || *path.begin() == STATE_DIR) return false;
  const std::string name = path.filename().string();
  return name.size() > 1 + TEMP_SUFFIX.size() && name.front() == '.' && name.ends_with(TEMP_SUFFIX);
}

// The note's lines; none when it is missing or no regular file (which is never read).
bool readNote(const fs::path& note, std::string& text) { return readRegularFile(note, text) == OK; }

// Empty when nothing is at name in dir; EEXIST when something is, or the reason it can't be told.
std::error_code entryAt(int dir, const char* name) {
  struct stat status;
  if (::fstatat(dir, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    return std::make_error_code(std::errc::file_exists);
  }
  return errno == ENOENT ? std::error_code() : lastError();
}

// Takes the last line noted out of the note again, or the note away when it held only that.
void forgetNoted(const fs::path& note, const std::string& line) {
  std::string text;
  if (!readNote(note, text) || !text.ends_with(line)) return;
  text.resize(text.size() - line.size());
  if (text.empty()) {
    ::unlink(note.c_str());
  } else {
    writeWholeFile(note, text);
  }
}

// True when the noted temporary file is gone now, or was never made.
bool removeLeftover(const fs::path& root, const fs::path& temp) {
  if (!isOwnTempPath(temp)) return true;
  std::error_code reason;
  int dir = openTreeDirectory(root, temp.parent_path(), &reason);
  if (dir < 0) {
    return reason == std::errc::no_such_file_or_directory || reason == std::errc::not_a_directory;
  }
  const std::string name = temp.filename().string();
  struct stat status;
  const bool found = ::fstatat(dir, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  bool gone = !found && errno == ENOENT;
  // Anything but a regular file there is not what a merge made: it is left, and so is the note.
  if (found && S_ISREG(status.st_mode)) {
    gone = ::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT;
  }
  ::close(dir);
  return gone;
}

}  // namespace

ResultCode writeMergedFile(const fs::path& root, const fs::path& target, bool replacing,
                           std::string_view content, std::error_code* reason) {
  const fs::path temp = tempPathFor(target);
  if (temp.native().find('\n') != std::string::npos) {
    return failWith(reason, std::make_error_code(std::errc::invalid_argument));
  }
  int dir = openTreeDirectory(root, target.parent_path(), reason);
  if (dir < 0) return FAILED;
  const std::string tempFile = temp.filename().string();
  const char* tempName = tempFile.c_str();
  // An entry of that name is someone else's: the note must never name it.
  std::error_code taken = entryAt(dir, tempName);
  if (taken) {
    ::close(dir);
    return failWith(reason, taken);
  }
  const fs::path note = root / MERGE_TEMP_NOTE_PATH;
  const std::string line = temp.native() + "\n";
  bool created = false;
  ResultCode r = writeWholeFileAt(AT_FDCWD, note.c_str(), O_APPEND | O_NONBLOCK, line, reason);
  if (r == OK) r = writeWholeFileAt(dir, tempName, O_EXCL, content, reason, &created);
  // The name was taken between the look and the open.
  if (r != OK && !created) forgetNoted(note, line);
  if (r == OK && replacing && ::renameat(dir, tempName, dir, target.filename().c_str()) != 0) {
    r = failWith(reason, lastError());
  } else if (r == OK && !replacing) {
    r = renameTreeEntry(root, temp, target, reason);
  }
  if (r != OK && created) ::unlinkat(dir, tempName, 0);
  ::close(dir);
  if (r == OK) syncDirectory(root / target.parent_path());
  clearMergeLeftover(root);
  return r;
}

void clearMergeLeftover(const fs::path& root) {
  const fs::path note = root / MERGE_TEMP_NOTE_PATH;
  std::string text;
  if (!readNote(note, text)) return;
  // Every line written ends in a line end; a piece without one was cut off, and is kept.
  bool cleared = text.empty() || text.back() == '\n';
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line) && !lines.eof();) {
    if (!line.empty() && !removeLeftover(root, line)) cleared = false;
  }
  if (cleared) ::unlink(note.c_str());
}
