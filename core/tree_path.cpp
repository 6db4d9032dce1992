#include "core/tree_path.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/atomic_write.h"
#include "core/reasons.h"

namespace fs = std::filesystem;

namespace {

// A walk one element at a time, for kernels without openat2.
int openByWalk(int rootFd, const fs::path& relative, std::error_code* reason) {
  int fd = ::dup(rootFd);
  for (const fs::path& element : relative) {
    if (fd < 0) break;
    if (element == "..") {
      ::close(fd);
      failWith(reason, std::make_error_code(std::errc::cross_device_link));
      return -1;
    }
    int next = ::openat(fd, element.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    ::close(fd);
    if (next < 0) {
      failWith(reason, error == ELOOP ? symlinkOnPathError()
                                      : std::error_code(error, std::generic_category()));
      return -1;
    }
    fd = next;
  }
  if (fd < 0) failWith(reason, lastError());
  return fd;
}

// Runs call(directory descriptor, entry name) on the directory holding relative's entry.
template <typename Call>
ResultCode atParent(const fs::path& root, const fs::path& relative, std::error_code* reason,
                    Call call) {
  // The state directory is never a user's file: a record that names it must not move or remove it.
  if (isInStateDirectory(relative)) {
    return failWith(reason, std::make_error_code(std::errc::operation_not_permitted));
  }
  fs::path name = relative.filename();
  if (name.empty() || name == "." || name == "..") {
    return failWith(reason, std::make_error_code(std::errc::invalid_argument));
  }
  int fd = openTreeDirectory(root, relative.parent_path(), reason);
  if (fd < 0) return FAILED;
  ResultCode r = call(fd, name.c_str());
  ::close(fd);
  return r;
}

// 0 when the directory name in fd is empty; ENOTEMPTY when it holds an entry, or the reason it
// can't be listed.
int emptinessOf(int fd, const char* name) {
  int dir = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return errno;
  DIR* stream = ::fdopendir(dir);
  if (stream == nullptr) {
    int error = errno;
    ::close(dir);
    return error;
  }
  int result = 0;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string entryName = entry->d_name;
    if (entryName != "." && entryName != "..") {
      result = ENOTEMPTY;
      break;
    }
  }
  ::closedir(stream);
  return result;
}

// The entry's directory is gone, or is a file now: so is the entry, and a removal accepts that.
bool isGoneDirectory(const std::error_code& opened) {
  return opened == std::errc::no_such_file_or_directory || opened == std::errc::not_a_directory;
}

}  // namespace

std::error_code symlinkOnPathError() { return reasonCode(Reason::SYMLINK_ON_PATH); }

bool isInStateDirectory(const fs::path& relative) {
  fs::path normal = relative.lexically_normal();
  return !normal.empty() && *normal.begin() == STATE_DIR;
}

int openTreeDirectory(const fs::path& root, const fs::path& relative, std::error_code* reason) {
  int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) {
    failWith(reason, lastError());
    return -1;
  }
  if (relative.empty()) return rootFd;
  // The walk below would start at "/" itself.
  if (relative.is_absolute()) {
    ::close(rootFd);
    failWith(reason, std::make_error_code(std::errc::cross_device_link));
    return -1;
  }
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
    fd = openByWalk(rootFd, relative, reason);
  } else if (fd < 0) {
    failWith(reason, errno == ELOOP ? symlinkOnPathError() : lastError());
  }
  ::close(rootFd);
  return fd;
}

bool isEntryGone(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::not_found;
}

ResultCode checkTreeDirectory(const fs::path& root, const fs::path& relative,
                              std::error_code* reason) {
  if (isInStateDirectory(relative)) {
    return failWith(reason, std::make_error_code(std::errc::operation_not_permitted));
  }
  int fd = openTreeDirectory(root, relative.parent_path(), reason);
  if (fd < 0) return FAILED;
  ::close(fd);
  return OK;
}

ResultCode checkTreeRemoval(const fs::path& root, const fs::path& relative,
                            std::error_code* reason) {
  std::error_code opened;
  ResultCode r = atParent(root, relative, &opened, [&](int fd, const char* name) {
    struct stat status;
    if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? OK : failWith(reason, lastError());
    }
    if (::faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) return failWith(reason, lastError());
    const int emptiness = S_ISDIR(status.st_mode) ? emptinessOf(fd, name) : 0;
    if (emptiness != 0) return failWith(reason, {emptiness, std::generic_category()});
    return OK;
  });
  if (r == OK || !opened) return r;
  return isGoneDirectory(opened) ? OK : failWith(reason, opened);
}

ResultCode removeTreeEntry(const fs::path& root, const fs::path& relative,
                           std::error_code* reason) {
  std::error_code opened;
  ResultCode r = atParent(root, relative, &opened, [&](int fd, const char* name) {
    struct stat status;
    if (::fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? OK : failWith(reason, lastError());
    }
    int flags = S_ISDIR(status.st_mode) ? AT_REMOVEDIR : 0;
    if (::unlinkat(fd, name, flags) == 0 || errno == ENOENT) return OK;
    return failWith(reason, lastError());
  });
  if (r == OK || !opened) return r;
  // The entry's directory is gone, or is a file now: so is the entry.
  return isGoneDirectory(opened) ? OK : failWith(reason, opened);
}

ResultCode renameTreeEntry(const fs::path& root, const fs::path& from, const fs::path& to,
                           std::error_code* reason) {
  return atParent(root, from, reason, [&](int fromFd, const char* fromName) {
    return atParent(root, to, reason, [&](int toFd, const char* toName) {
      if (::renameat2(fromFd, fromName, toFd, toName, RENAME_NOREPLACE) == 0) return OK;
      if (errno != EINVAL && errno != ENOSYS) return failWith(reason, lastError());
      // The file system can't refuse a replacement itself: look first (racy, but the best left).
      struct stat status;
      if (::fstatat(toFd, toName, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        return failWith(reason, std::make_error_code(std::errc::file_exists));
      }
      if (::renameat(fromFd, fromName, toFd, toName) == 0) return OK;
      return failWith(reason, lastError());
    });
  });
}
