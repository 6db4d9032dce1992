/*
 * Opens the directory once and answers each query with fstatat against that descriptor; when the
 * open failed, queries fall back to a non-throwing path check under dir_.
 */
#include "core/directory_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

DirectoryProbe::DirectoryProbe(const std::filesystem::path& dir)
    : dir_(dir), fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}

DirectoryProbe::~DirectoryProbe() {
  if (fd_ >= 0) close(fd_);
}

bool DirectoryProbe::operator()(const std::string& relative) const {
  // An empty relative asks about the opened directory itself.
  const char* name = relative.empty() ? "." : relative.c_str();
  if (fd_ < 0) {
    std::error_code ec;
    return std::filesystem::is_directory(dir_ / name, ec);
  }
  struct stat status;
  return fstatat(fd_, name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}
