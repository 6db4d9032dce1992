/*
 * Keeps an O_PATH descriptor of a directory, owned by exactly one object: a move hands it over and
 * leaves -1 behind, and the destructor closes it. isAt compares its device and inode with those of
 * whatever the path names at the call.
 */
#include "core/opened_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

OpenedDirectory::OpenedDirectory(const std::filesystem::path& dir)
    : fd_(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}

OpenedDirectory::~OpenedDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

OpenedDirectory::OpenedDirectory(OpenedDirectory&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

OpenedDirectory& OpenedDirectory::operator=(OpenedDirectory&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool OpenedDirectory::isAt(const std::filesystem::path& path) const {
  struct stat held;
  struct stat named;
  // A failed open left fd_ at -1, so such a holder matches no path at all.
  if (fd_ < 0 || ::fstat(fd_, &held) != 0 || ::stat(path.c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}
