#include "core/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/atomic_write.h"
#include "core/link_helpers.h"
#include "core/node_cache_file.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t INIT_TEMP_DIGITS = 8;

NodeCache freshNodeCache() {
  NodeCache cache;
  for (const std::string& id : {ORIGIN, BASE, META}) {
    addAbstractDoodle(cache, id);
    cache.at(id).layer = id != ORIGIN;
  }
  return cache;
}

// The entry inside the state directory that the state path names.
fs::path entryName(const fs::path& statePath) { return statePath.lexically_relative(STATE_DIR); }

// Makes a directory of a new temporary name in dir and returns its path; empty, with *reason set,
// when none can be made.
fs::path makeTempStateDirectory(const fs::path& dir, std::error_code* reason) {
  std::minstd_rand random(
      static_cast<unsigned>(::getpid()) ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::error_code error = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < 100 && error == std::errc::file_exists; ++attempt) {
    char digits[INIT_TEMP_DIGITS + 1];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
    fs::path temp = dir / (INIT_TEMP_PREFIX + digits);
    // A name taken, by a leftover or another init, is no reason to fail: the next one is tried.
    if (::mkdir(temp.c_str(), 0777) == 0) return temp;
    error = lastError();
  }
  failWith(reason, error);
  return {};
}

// Everything inside the temporary state directory, flushed to disk.
ResultCode fillStateDirectory(const fs::path& temp, std::error_code* reason) {
  std::error_code ec;
  fs::create_directory(temp / entryName(CONNECTOME_DIR), ec);
  if (!ec) fs::create_directory(temp / entryName(GEOMETER_DIR), ec);
  if (ec) return failWith(reason, ec);
  std::string content;
  if (nodeCacheContent(freshNodeCache(), fs::file_time_type::clock::now(), content, reason) != OK) {
    return FAILED;
  }
  const fs::path nodeCache = temp / entryName(NODE_CACHE_PATH);
  if (writeWholeFileAt(AT_FDCWD, nodeCache.c_str(), O_EXCL, content, reason) != OK) return FAILED;
  return syncDirectory(temp, reason);
}

// Gives temp the name STATE_DIR, never over an entry there.
ResultCode nameStateDirectory(const fs::path& temp, const fs::path& dir, std::error_code* reason) {
  const fs::path target = dir / STATE_DIR;
  if (renameWithFlags(temp, target, RENAME_NOREPLACE) == 0) return OK;
  std::error_code error = lastError();
  if ((error.value() == EINVAL || error.value() == ENOSYS) && !isInitialized(dir)) {
    // A file system that can't refuse to replace: a plain rename fails over a file or a directory
    // that holds anything, so only an empty directory made since the test could be replaced.
    if (::rename(temp.c_str(), target.c_str()) == 0) return OK;
    error = lastError();
  }
  return isInitialized(dir) ? INVALID_TARGET : failWith(reason, error);
}

// Whether path is a directory as init leaves it under its temporary name, made so far or whole:
// nothing else is ever removed as a leftover.
bool isInitLeftover(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(path, ec))) return false;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path name = it->path().filename();
    const fs::file_status status = it->symlink_status(ec);
    if (name == entryName(NODE_CACHE_PATH)) {
      if (!fs::is_regular_file(status)) return false;
    } else if (name == entryName(CONNECTOME_DIR) || name == entryName(GEOMETER_DIR)) {
      if (!fs::is_directory(status) || !fs::is_empty(it->path(), ec)) return false;
    } else {
      return false;
    }
  }
  return !ec;
}

bool hasInitTempName(const std::string& name) {
  if (name.size() != INIT_TEMP_PREFIX.size() + INIT_TEMP_DIGITS) return false;
  if (!name.starts_with(INIT_TEMP_PREFIX)) return false;
  return name.find_first_not_of("0123456789abcdef", INIT_TEMP_PREFIX.size()) == std::string::npos;
}

// Best effort: what can't be removed stays, and is never taken for a workspace.
void clearInitLeftovers(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (hasInitTempName(it->path().filename().string()) && isInitLeftover(it->path())) {
      leftovers.push_back(it->path());
    }
  }
  for (const fs::path& leftover : leftovers) fs::remove_all(leftover, ec);
}

}  // namespace

bool isInitialized(const fs::path& dir) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(dir / STATE_DIR, ec);
  return status.type() != fs::file_type::not_found;
}

ResultCode initWorkspace(const fs::path& dir, std::error_code* reason) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(dir / STATE_DIR, ec);
  if (status.type() != fs::file_type::not_found) {
    // A query that failed says nothing about a workspace; "already initialised" would mislead.
    return ec ? failWith(reason, ec) : INVALID_TARGET;
  }
  const fs::path temp = makeTempStateDirectory(dir, reason);
  if (temp.empty()) return FAILED;
  ResultCode r = fillStateDirectory(temp, reason);
  if (r == OK) r = nameStateDirectory(temp, dir, reason);
  if (r != OK) {
    fs::remove_all(temp, ec);
    // Another init that got there first may have cleared this one's directory as a leftover.
    return isInitialized(dir) ? INVALID_TARGET : r;
  }
  syncDirectory(dir);
  clearInitLeftovers(dir);
  return OK;
}
