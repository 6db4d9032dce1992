#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/atomic_write.h"
#include "core/file_time.h"
#include "core/reasons.h"

namespace fs = std::filesystem;

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

}  // namespace

std::error_code notRegularFileError() { return reasonCode(Reason::NOT_A_REGULAR_FILE); }

int openRegularFile(const fs::path& path, std::error_code* reason) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    std::error_code error = lastError();
    // A socket or a device without a driver refuses the open itself (ENXIO, ENODEV), which would
    // name a missing device rather than what is wrong with the entry.
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
        !S_ISDIR(status.st_mode)) {
      error = notRegularFileError();
    }
    failWith(reason, error);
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

ResultCode readRegularFile(const fs::path& path, std::string& content, std::error_code* reason,
                           fs::file_time_type* lastWrite) {
  int fd = openRegularFile(path, reason);
  if (fd < 0) return FAILED;
  content.clear();
  char buffer[1 << 16];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      std::error_code error = lastError();
      ::close(fd);
      return failWith(reason, error);
    }
  }
  if (lastWrite != nullptr) {
    struct stat status;
    if (::fstat(fd, &status) != 0) {
      std::error_code error = lastError();
      ::close(fd);
      return failWith(reason, error);
    }
    *lastWrite = fileTimeOf(status.st_mtim);
  }
  ::close(fd);
  return OK;
}
