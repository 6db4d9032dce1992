/*
 * Puts one directory in another's place by a rename when the file system allows it, else by
 * copying into a staging directory that is then renamed. placeDirectory tries the rename first,
 * and only a cross-device failure leads on to copyDirectory. copyDirectory makes staging empty,
 * opens it once, and has copyEntry write each entry of from through that descriptor before staging
 * is flushed. The copy goes one level deep: a subdirectory becomes an empty directory.
 */
#include "core/directory_placement.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/atomic_write.h"
#include "core/reasons.h"
#include "core/regular_file.h"

namespace fs = std::filesystem;

namespace {

// Copies one entry of from into the directory open at copy.
ResultCode copyEntry(const fs::directory_entry& entry, int copy, std::error_code* reason) {
  std::error_code ec;
  const std::string name = entry.path().filename().string();
  // The link itself is judged, not its target, so a symbolic link ends up refused below as not
  // regular.
  fs::file_type type = entry.symlink_status(ec).type();
  if (ec) return failWith(reason, ec);
  if (type == fs::file_type::directory) {
    return ::mkdirat(copy, name.c_str(), 0777) == 0 ? OK : failWith(reason, lastError());
  }
  if (type != fs::file_type::regular) return failWith(reason, notRegularFileError());
  std::string content;
  if (readRegularFile(entry.path(), content, reason) != OK) return FAILED;
  // O_EXCL refuses a name already present in staging rather than writing over it.
  return writeWholeFileAt(copy, name.c_str(), O_EXCL, content, reason);
}

// Makes staging anew and copies every entry of from into it, each flushed to disk.
ResultCode copyDirectory(const fs::path& from, const fs::path& staging, std::error_code* reason) {
  std::error_code ec;
  fs::remove_all(staging, ec);
  if (!ec) fs::create_directory(staging, ec);
  if (ec) return failWith(reason, ec);
  int copy = ::open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (copy < 0) return failWith(reason, lastError());
  ResultCode r = OK;
  for (fs::directory_iterator it(from, ec); r == OK && !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    r = copyEntry(*it, copy, reason);
  }
  ::close(copy);
  if (r == OK && ec) r = failWith(reason, ec);
  if (r == OK) r = syncDirectory(staging, reason);
  return r;
}

}  // namespace

ResultCode placeDirectory(const fs::path& from, const fs::path& to, const fs::path& staging,
                          std::error_code* reason) {
  std::error_code ec;
  fs::rename(from, to, ec);
  // Success and every error other than cross-device end here; only that one falls back to the
  // copy.
  if (ec != std::errc::cross_device_link) return ec ? failWith(reason, ec) : OK;
  if (copyDirectory(from, staging, reason) != OK) return FAILED;
  fs::rename(staging, to, ec);
  return ec ? failWith(reason, ec) : OK;
}
