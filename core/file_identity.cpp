/*
 * Builds identities from stat fields; identityAt reports a missing entry as no identity without
 * touching *reason.
 */
#include "core/file_identity.h"

#include <cerrno>

#include "core/atomic_write.h"

FileIdentity identityOf(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

std::optional<FileIdentity> identityAt(const std::filesystem::path& path, std::error_code* reason) {
  struct stat status;
  if (::stat(path.c_str(), &status) == 0) return identityOf(status);
  // Only failures other than "not found" are reported.
  if (errno != ENOENT) failWith(reason, lastError());
  return std::nullopt;
}
