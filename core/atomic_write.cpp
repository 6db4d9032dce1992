#include "core/atomic_write.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// For file systems that can't exchange: the old content steps aside, then fresh moves in. Between
// the two renames target is missing, which is why the exchange comes first.
ResultCode renameTwice(const fs::path& fresh, const fs::path& target, std::error_code* reason) {
  fs::path aside = target;
  aside += ".old";
  std::error_code ec;
  fs::remove_all(aside, ec);
  if (!ec) fs::rename(target, aside, ec);
  if (ec) return failWith(reason, ec);
  fs::rename(fresh, target, ec);
  if (ec) {
    std::error_code ignored;
    fs::rename(aside, target, ignored);
    return failWith(reason, ec);
  }
  fs::remove_all(aside, ec);
  return OK;
}

}  // namespace

bool writeAll(int fd, std::string_view content) {
  // write() may take less than it was given, or be interrupted by a signal.
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

ResultCode syncDirectory(const fs::path& dir, std::error_code* reason) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return OK;
  int result = ::fsync(fd);
  std::error_code error = result == 0 ? std::error_code() : lastError();
  ::close(fd);
  // Some file systems can't sync a directory at all; only a failed write-back is an error.
  if (result == 0 || error.value() == EINVAL || error.value() == ENOTSUP || error.value() == EROFS)
    return OK;
  return failWith(reason, error);
}

ResultCode failWith(std::error_code* reason, std::error_code error) {
  if (reason != nullptr) *reason = error;
  return FAILED;
}

std::error_code lastError() { return {errno, std::generic_category()}; }

ResultCode writeWholeFile(const fs::path& path, std::string_view content, std::error_code* reason) {
  return writeWholeFileAt(AT_FDCWD, path.c_str(), O_TRUNC, content, reason);
}

ResultCode writeWholeFileAt(int dir, const char* name, int flags, std::string_view content,
                            std::error_code* reason, bool* created, FileIdentity* identity) {
  int fd = ::openat(dir, name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, 0666);
  if (created != nullptr) *created = fd >= 0;
  if (fd < 0) return failWith(reason, lastError());
  // A full disk may only show at the sync, so the file counts as written after it.
  bool written = writeAll(fd, content) && ::fsync(fd) == 0;
  struct stat status;
  if (written && identity != nullptr) {
    written = ::fstat(fd, &status) == 0;
    if (written) *identity = identityOf(status);
  }
  std::error_code error = written ? std::error_code() : lastError();
  if (::close(fd) != 0 && written) {
    written = false;
    error = lastError();
  }
  return written ? OK : failWith(reason, error);
}

ResultCode replaceFile(const fs::path& path, const fs::path& tempPath, std::string_view content,
                       std::error_code* reason) {
  // A leftover of an interrupted write goes; a directory there stays and fails the write. Made
  // anew, the file can't be one that a hard link there shares with another name.
  ::unlink(tempPath.c_str());
  if (writeWholeFileAt(AT_FDCWD, tempPath.c_str(), O_EXCL, content, reason) != OK) {
    ::unlink(tempPath.c_str());
    return FAILED;
  }
  if (::rename(tempPath.c_str(), path.c_str()) != 0) {
    std::error_code error = lastError();
    ::unlink(tempPath.c_str());
    return failWith(reason, error);
  }
  syncDirectory(path.parent_path());
  return OK;
}

ResultCode replaceDirectory(const fs::path& fresh, const fs::path& target,
                            std::error_code* reason) {
  syncDirectory(fresh);
  std::error_code ec;
  fs::file_status status = fs::symlink_status(target, ec);
  if (status.type() == fs::file_type::not_found) {
    fs::rename(fresh, target, ec);
    if (ec) return failWith(reason, ec);
  } else if (renameWithFlags(fresh, target, RENAME_EXCHANGE) == 0) {
    fs::remove_all(fresh, ec);  // fresh now holds the old content
  } else if (renameTwice(fresh, target, reason) != OK) {
    return FAILED;
  }
  syncDirectory(target.parent_path());
  return OK;
}

int renameWithFlags(const fs::path& from, const fs::path& to, unsigned flags) {
  return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags);
}
