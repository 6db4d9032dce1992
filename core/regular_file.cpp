#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/atomic_write.h"
#include "core/reasons.h"

namespace fs = std::filesystem;

namespace {

// Why the open of name failed. A socket or a device without a driver refuses the open itself
// (ENXIO, ENODEV), and a link refused by O_NOFOLLOW gives ELOOP: either would name something else
// than what is wrong with the entry.
std::error_code openFailure(int dir, const char* name, int flags) {
  std::error_code error = lastError();
  struct stat status;
  const int statFlags = (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
  if (::fstatat(dir, name, &status, statFlags) == 0 && !S_ISREG(status.st_mode) &&
      !S_ISDIR(status.st_mode)) {
    error = notRegularFileError();
  }
  return error;
}

}  // namespace

std::error_code notRegularFileError() { return reasonCode(Reason::NOT_A_REGULAR_FILE); }

int openRegularFileAt(int dir, const char* name, int flags, std::error_code* reason) {
  int fd = ::openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags);
  if (fd < 0) {
    failWith(reason, openFailure(dir, name, flags));
    return -1;
  }
  struct stat status;
  std::error_code error;
  if (::fstat(fd, &status) != 0) {
    error = lastError();
  } else if (S_ISDIR(status.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (!S_ISREG(status.st_mode)) {
    error = notRegularFileError();
  }
  if (error) {
    ::close(fd);
    failWith(reason, error);
    return -1;
  }
  // A regular file never blocks; the flag only mattered for the open.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

int openRegularFile(const fs::path& path, std::error_code* reason) {
  return openRegularFileAt(AT_FDCWD, path.c_str(), 0, reason);
}

bool readEach(int fd, const std::function<bool(std::string_view)>& take) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (!take(std::string_view(buffer, static_cast<std::size_t>(n)))) return false;
  }
}

ResultCode readRegularFile(const fs::path& path, std::string& content, std::error_code* reason,
                           int flags, FileIdentity* identity) {
  int fd = openRegularFileAt(AT_FDCWD, path.c_str(), flags, reason);
  if (fd < 0) return FAILED;
  content.clear();
  bool read = readEach(fd, [&content](std::string_view piece) {
    content += piece;
    return true;
  });
  struct stat status;
  if (read && identity != nullptr) {
    read = ::fstat(fd, &status) == 0;
    if (read) *identity = identityOf(status);
  }
  std::error_code error = read ? std::error_code() : lastError();
  ::close(fd);
  return read ? OK : failWith(reason, error);
}
