#include "core/workspace.h"

#include <chrono>

#include "core/atomic_write.h"
#include "core/link_helpers.h"
#include "core/node_cache_file.h"

namespace fs = std::filesystem;

namespace {

NodeCache freshNodeCache() {
  NodeCache cache;
  for (const std::string& id : {ORIGIN, BASE, META}) {
    addAbstractDoodle(cache, id);
    cache.at(id).layer = id != ORIGIN;
  }
  return cache;
}

// Everything after the state directory itself; a failure leaves what was made for the caller to
// remove.
ResultCode fillStateDirectory(const fs::path& dir, std::error_code* reason) {
  std::error_code ec;
  fs::create_directory(dir / CONNECTOME_DIR, ec);
  if (!ec) fs::create_directory(dir / GEOMETER_DIR, ec);
  if (ec) return failWith(reason, ec);
  return writeNodeCache(freshNodeCache(), dir, fs::file_time_type::clock::now(), reason);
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
  // false without an error: somebody else made it since the test above.
  if (!fs::create_directory(dir / STATE_DIR, ec)) return ec ? failWith(reason, ec) : INVALID_TARGET;
  if (fillStateDirectory(dir, reason) != OK) {
    fs::remove_all(dir / STATE_DIR, ec);
    return FAILED;
  }
  return OK;
}
