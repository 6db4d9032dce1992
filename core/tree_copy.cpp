#include "core/tree_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "core/atomic_write.h"
#include "core/regular_file.h"
#include "core/tree_path.h"

namespace fs = std::filesystem;

namespace {

// An open descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

ResultCode copyLink(int dir, const char* name, const fs::path& destination,
                    std::error_code* reason) {
  std::vector<char> target(PATH_MAX + 1);
  ssize_t length = ::readlinkat(dir, name, target.data(), target.size());
  if (length < 0) return failWith(reason, lastError());
  const std::string text(target.data(), static_cast<std::size_t>(length));
  if (::symlink(text.c_str(), destination.c_str()) == 0 || errno == EEXIST) return OK;
  return failWith(reason, lastError());
}

bool copyContent(int from, int to) {
  return readEach(from, [to](std::string_view piece) { return writeAll(to, piece); });
}

// A copy cut short by a failed write (a full disk, a size limit) is removed: left in place, it
// would pass for a whole copy that a later run keeps.
ResultCode copyRegular(int dir, const char* name, mode_t mode, const fs::path& destination,
                       std::error_code* reason) {
  Descriptor from(::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (from.get() < 0) return failWith(reason, lastError());
  Descriptor to(
      ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (to.get() < 0) return errno == EEXIST ? OK : failWith(reason, lastError());
  bool copied = copyContent(from.get(), to.get()) && ::fchmod(to.get(), mode & 0777) == 0;
  std::error_code error = copied ? std::error_code() : lastError();
  if (::close(to.release()) != 0 && copied) {
    copied = false;
    error = lastError();
  }
  if (copied) return OK;
  ::unlink(destination.c_str());
  return failWith(reason, error);
}

// Takes from the directory made at destination the owner's permissions that mode lacks, so that
// it ends as a directory made with mode would be.
ResultCode giveMode(const fs::path& destination, mode_t mode, std::error_code* reason) {
  Descriptor fd(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat status;
  if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) return failWith(reason, lastError());
  const mode_t wanted = status.st_mode & 0777 & ~(S_IRWXU & ~mode);
  if (::fchmod(fd.get(), wanted) != 0) return failWith(reason, lastError());
  return OK;
}

// The source's mode is given only once the copy is filled: a folder without write permission
// for its owner could not take its first file.
ResultCode fillDirectory(DIR* stream, int fd, const fs::path& destination,
                         std::error_code* reason) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) return errno != 0 ? failWith(reason, lastError()) : OK;
    const std::string entryName = entry->d_name;
    struct stat status;
    if (entryName == "." || entryName == "..") continue;
    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    ResultCode r = OK;
    if (S_ISREG(status.st_mode)) {
      r = copyRegular(fd, entry->d_name, status.st_mode, destination / entryName, reason);
    } else if (S_ISLNK(status.st_mode)) {
      r = copyLink(fd, entry->d_name, destination / entryName, reason);
    }
    if (r != OK) return r;
  }
}

// The regular files and links directly inside; subdirectories and other entries are left out. A
// directory at destination already is filled as it is, its mode kept.
ResultCode copyDirectory(int dir, const char* name, mode_t mode, const fs::path& destination,
                         std::error_code* reason) {
  int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return failWith(reason, lastError());
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) {
    ::close(fd);
    return failWith(reason, lastError());
  }
  ResultCode r = OK;
  const bool made = ::mkdir(destination.c_str(), (mode | S_IRWXU) & 0777) == 0;
  if (!made && errno != EEXIST) r = failWith(reason, lastError());
  if (r == OK) r = fillDirectory(stream, fd, destination, reason);
  ::closedir(stream);
  if (r == OK && made) r = giveMode(destination, mode, reason);
  return r;
}

// Runs call(directory descriptor, entry name, entry status) on the entry at relative.
template <typename Call>
ResultCode atEntry(const fs::path& root, const fs::path& relative, std::error_code* reason,
                   Call call) {
  const std::string name = relative.filename().string();
  if (name.empty() || name == "." || name == "..") {
    return failWith(reason, std::make_error_code(std::errc::invalid_argument));
  }
  Descriptor dir(openTreeDirectory(root, relative.parent_path(), reason));
  if (dir.get() < 0) return FAILED;
  struct stat status;
  if (::fstatat(dir.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return failWith(reason, lastError());
  }
  return call(dir.get(), name.c_str(), status);
}

}  // namespace

ResultCode checkTreeCopy(const fs::path& root, const fs::path& relative, std::error_code* reason) {
  return atEntry(root, relative, reason, [&](int, const char*, const struct stat& status) {
    if (S_ISREG(status.st_mode) || S_ISDIR(status.st_mode) || S_ISLNK(status.st_mode)) return OK;
    return failWith(reason, std::make_error_code(std::errc::not_supported));
  });
}

ResultCode copyTreeEntry(const fs::path& root, const fs::path& relative,
                         const fs::path& destination, std::error_code* reason) {
  return atEntry(root, relative, reason, [&](int dir, const char* name, const struct stat& status) {
    if (S_ISLNK(status.st_mode)) return copyLink(dir, name, destination, reason);
    if (S_ISDIR(status.st_mode)) {
      return copyDirectory(dir, name, status.st_mode, destination, reason);
    }
    if (S_ISREG(status.st_mode)) {
      return copyRegular(dir, name, status.st_mode, destination, reason);
    }
    return failWith(reason, std::make_error_code(std::errc::not_supported));
  });
}
