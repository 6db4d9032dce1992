#include "core/state_commit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "core/atomic_write.h"
#include "core/connectome_file.h"
#include "core/directory_placement.h"
#include "core/file_identity.h"
#include "core/node_cache_file.h"
#include "core/reasons.h"
#include "core/regular_file.h"
#include "core/workspace_lock.h"

namespace fs = std::filesystem;

namespace {

// Whether anything is at path (a link counts as itself); false with ec set when the query fails.
bool present(const fs::path& path, std::error_code& ec) {
  fs::file_status status = fs::symlink_status(path, ec);
  if (status.type() == fs::file_type::not_found) {
    ec.clear();
    return false;
  }
  return !ec;
}

ResultCode removeIfPresent(const fs::path& path, std::error_code* reason) {
  std::error_code ec;
  if (present(path, ec)) fs::remove_all(path, ec);
  return ec ? failWith(reason, ec) : OK;
}

// Removes a leftover as far as it can; what stays is named in *leftover (the first such entry
// only), never a reason to stop.
void clearLeftover(const fs::path& dir, const fs::path& entry, StateEntryError* leftover) {
  std::error_code ec;
  if (removeIfPresent(dir / entry, &ec) == OK || leftover == nullptr || leftover->reason) return;
  leftover->entry = entry;
  leftover->reason = ec;
}

// Why the entry at path is not of the kind a save writes there (a directory, or else a regular
// file), or no error; an entry that is not there is fine.
std::error_code wrongKind(const fs::path& path, bool directory) {
  std::error_code ec;
  fs::file_type type = fs::symlink_status(path, ec).type();
  if (type == fs::file_type::not_found) return {};
  if (ec) return ec;
  if (type == fs::file_type::symlink) return reasonCode(Reason::IS_A_SYMBOLIC_LINK);
  if (type == fs::file_type::directory) {
    return directory ? std::error_code() : make_error_code(std::errc::is_a_directory);
  }
  if (directory) return make_error_code(std::errc::not_a_directory);
  return type == fs::file_type::regular ? std::error_code() : notRegularFileError();
}

// Anything else in a fresh entry's place was not written by a save, and putting it in place
// would replace the saved state with it.
ResultCode checkFreshEntries(const fs::path& dir, std::error_code* reason, fs::path* entry) {
  for (auto [fresh, directory] :
       {std::pair{FRESH_CONNECTOME_DIR, true}, std::pair{FRESH_NODE_CACHE_PATH, false}}) {
    if (std::error_code error = wrongKind(dir / fresh, directory)) {
      if (entry != nullptr) *entry = fresh;
      return failWith(reason, error);
    }
  }
  return OK;
}

// Moves the current connectome into the leftover "connectome.old" that could not be removed, under
// a name not taken there, so that what the leftover holds can't stop it from stepping aside.
bool moveIntoLeftover(const fs::path& dir) {
  std::error_code ec;
  for (int n = 0; n < 100; ++n) {
    const fs::path aside = dir / OLD_CONNECTOME_DIR / ("superseded." + std::to_string(n));
    if (present(aside, ec) || ec) continue;
    if (renameWithFlags(dir / CONNECTOME_DIR, aside, RENAME_NOREPLACE) == 0) return true;
    if (errno != EEXIST) return false;
  }
  return false;
}

// Moves the committed connectome into place in two renames that can be told apart: the current
// one steps aside to "connectome.old", then the new one takes its name. Whichever of them a crash
// left done, the next call does the rest. Where a directory can't be renamed (an overlay's lower
// layer gives EXDEV), the current one is removed instead, which the commit made worthless, and the
// new one is copied into place; it stays whole beside its copy until the marker is gone.
ResultCode placeConnectome(const fs::path& dir, std::error_code* reason) {
  std::error_code ec;
  if (!present(dir / FRESH_CONNECTOME_DIR, ec)) return ec ? failWith(reason, ec) : OK;
  if (present(dir / CONNECTOME_DIR, ec)) {
    // Only an old state can be there: this save moves the current one aside after the commit.
    clearLeftover(dir, OLD_CONNECTOME_DIR, nullptr);
    if (present(dir / OLD_CONNECTOME_DIR, ec)) {
      // A leftover that can't be removed holds the name; the old state, which the commit made
      // worthless, joins it, or else goes where it is.
      if (!moveIntoLeftover(dir)) fs::remove_all(dir / CONNECTOME_DIR, ec);
      ec.clear();
    } else if (!ec) {
      fs::rename(dir / CONNECTOME_DIR, dir / OLD_CONNECTOME_DIR, ec);
      if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::remove_all(dir / CONNECTOME_DIR, ec);
      }
    }
  }
  if (ec) return failWith(reason, ec);
  return placeDirectory(dir / FRESH_CONNECTOME_DIR, dir / CONNECTOME_DIR,
                        dir / COPIED_CONNECTOME_DIR, reason);
}

ResultCode placeNodeCache(const fs::path& dir, std::error_code* reason) {
  std::error_code ec;
  if (!present(dir / FRESH_NODE_CACHE_PATH, ec)) return ec ? failWith(reason, ec) : OK;
  fs::rename(dir / FRESH_NODE_CACHE_PATH, dir / NODE_CACHE_PATH, ec);
  return ec ? failWith(reason, ec) : OK;
}

// A connectome aside with none in its place is the last one there is: it goes back rather than
// away with the leftovers (where it can only be copied back, it stays whole until its copy is in
// place, and goes with them after).
ResultCode putBackAside(const fs::path& dir, std::error_code* reason) {
  std::error_code ec;
  if (!present(dir / CONNECTOME_DIR, ec) && !ec && present(dir / OLD_CONNECTOME_DIR, ec)) {
    return placeDirectory(dir / OLD_CONNECTOME_DIR, dir / CONNECTOME_DIR,
                          dir / COPIED_CONNECTOME_DIR, reason);
  }
  return ec ? failWith(reason, ec) : OK;
}

// Puts a committed save in place, then removes the old connectome and, last, the marker. Once
// both new files are in place the save has happened, so what can't be removed after that is only
// named in *leftover.
ResultCode finishCommitted(const fs::path& dir, std::error_code* reason, fs::path* entry,
                           StateEntryError* leftover) {
  if (checkFreshEntries(dir, reason, entry) != OK) return FAILED;
  if (placeConnectome(dir, reason) != OK || placeNodeCache(dir, reason) != OK) return FAILED;
  // With no new connectome to put in place, one aside may be the only one left.
  if (putBackAside(dir, reason) != OK) return FAILED;
  syncDirectory(dir / STATE_DIR);
  clearLeftover(dir, OLD_CONNECTOME_DIR, leftover);
  clearLeftover(dir, COMMIT_MARKER_PATH, leftover);
  // A new connectome that was copied into place is worthless only once the marker is gone.
  clearLeftover(dir, FRESH_CONNECTOME_DIR, leftover);
  clearLeftover(dir, COPIED_CONNECTOME_DIR, leftover);
  syncDirectory(dir / STATE_DIR);
  return OK;
}

// Removes what an uncommitted save wrote, as far as it can. A connectome that an earlier build's
// two-rename swap left aside, with none in its place, is the last saved one and goes back.
ResultCode discardUncommitted(const fs::path& dir, std::error_code* reason) {
  if (putBackAside(dir, reason) != OK) return FAILED;
  for (const fs::path& leftover :
       {FRESH_NODE_CACHE_PATH, FRESH_CONNECTOME_DIR, COPIED_CONNECTOME_DIR, OLD_CONNECTOME_DIR}) {
    clearLeftover(dir, leftover, nullptr);
  }
  return OK;
}

// What a save wrote beside the state, as it left it.
struct FreshEntries {
  FileIdentity nodeCache;
  FileIdentity connectome;
};

// Writes both new files completely and durably; nothing of them counts until the commit. *at
// names the entry whose write failed.
ResultCode writeFresh(const NodeCache& cache, const Wumbix::Mpg& graph, const fs::path& dir,
                      fs::file_time_type time, FreshEntries* written, std::error_code* reason,
                      fs::path* at) {
  std::string content;
  if (nodeCacheContent(cache, time, content, reason) != OK) return FAILED;
  *at = FRESH_CONNECTOME_DIR;
  if (writeLayerFiles(graph, dir / FRESH_CONNECTOME_DIR, reason, &written->connectome) != OK) {
    return FAILED;
  }
  // The settling before cleared the name: anything there now is no file of this save.
  *at = FRESH_NODE_CACHE_PATH;
  bool created = false;
  if (writeWholeFileAt(AT_FDCWD, (dir / FRESH_NODE_CACHE_PATH).c_str(), O_EXCL, content, reason,
                       &created, &written->nodeCache) != OK) {
    if (created) ::unlink((dir / FRESH_NODE_CACHE_PATH).c_str());
    return FAILED;
  }
  return OK;
}

// Whether the entry at path (not a link's target) is the one given.
bool isEntry(const fs::path& path, const FileIdentity& identity) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0 && identityOf(status) == identity;
}

// Whether both entries this save wrote are still in their places. A writer that got past the
// lock settles or saves by removing them; committing what is left would put a mixed pair in place.
bool freshEntriesStand(const fs::path& dir, const FreshEntries& written) {
  return isEntry(dir / FRESH_NODE_CACHE_PATH, written.nodeCache) &&
         isEntry(dir / FRESH_CONNECTOME_DIR, written.connectome);
}

// Removes what this save wrote, where it still stands. Never beside a marker: that is another
// writer's commit, of entries of the same names, which it is still putting in place.
void discardOwn(const fs::path& dir, const FreshEntries& written) {
  std::error_code ec;
  if (present(dir / COMMIT_MARKER_PATH, ec) || ec) return;
  if (isEntry(dir / FRESH_NODE_CACHE_PATH, written.nodeCache)) {
    clearLeftover(dir, FRESH_NODE_CACHE_PATH, nullptr);
  }
  if (isEntry(dir / FRESH_CONNECTOME_DIR, written.connectome)) {
    clearLeftover(dir, FRESH_CONNECTOME_DIR, nullptr);
  }
}

// Refuses a save over a state that is not the one seen. A committed save of the caller's own
// that could not be put in place counts as seen: settling finishes it.
ResultCode checkSeen(const fs::path& dir, const std::optional<FileIdentity>& seen,
                     std::error_code* reason) {
  std::error_code ec;
  std::optional<FileIdentity> saved = savedNodeCache(dir, &ec);
  if (ec) return failWith(reason, ec);
  return saved == seen ? OK : failWith(reason, reasonCode(Reason::STATE_CHANGED));
}

// Refuses a save by a session that no longer holds the workspace lock and can't take it anew.
ResultCode checkLock(WorkspaceLock* lock, const fs::path& dir, std::error_code* reason,
                     StateEntryError* leftover) {
  if (lock == nullptr || lock->keep(dir)) return OK;
  if (lock->state() == WorkspaceLock::State::IN_USE) {
    return failWith(reason, reasonCode(Reason::WORKSPACE_IN_USE));
  }
  if (leftover != nullptr) *leftover = {LOCK_PATH, lock->reason()};
  return failWith(reason, lock->reason());
}

// Whether error refuses a write at a path (no permission, a file system mounted read-only),
// rather than telling of the device (full, failing).
bool isRefusal(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
         error == std::errc::read_only_file_system;
}

// Names in *leftover, when nothing is named there yet, where a save was refused with error: the
// state directory when this user can't make entries in it, else entry (none: nothing to name).
// A failure of another kind names nothing.
void nameRefused(const fs::path& dir, const fs::path& entry, const std::error_code& error,
                 StateEntryError* leftover) {
  if (leftover == nullptr || leftover->reason || !isRefusal(error)) return;
  const fs::path state = dir / STATE_DIR;
  if (::faccessat(AT_FDCWD, state.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    *leftover = {STATE_DIR, error};
  } else if (!entry.empty()) {
    *leftover = {entry, error};
  }
}

// The one atomic step of a save: the empty marker's name appears, or it does not.
ResultCode commit(const fs::path& dir, std::error_code* reason) {
  int fd = ::open((dir / COMMIT_MARKER_PATH).c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return failWith(reason, lastError());
  ::close(fd);
  syncDirectory(dir / STATE_DIR);
  return OK;
}

// commitState's steps; *at names the entry a failed write was making, where one was.
ResultCode commitSteps(const NodeCache& cache, const Wumbix::Mpg& graph, const fs::path& dir,
                       fs::file_time_type time, std::error_code* reason, StateEntryError* leftover,
                       std::optional<FileIdentity>* seen, WorkspaceLock* lock, fs::path* at) {
  if (checkLock(lock, dir, reason, leftover) != OK) return FAILED;
  if (seen != nullptr && checkSeen(dir, *seen, reason) != OK) return FAILED;
  if (settleState(dir, reason) != OK) return FAILED;
  // The commit is the marker's name appearing: with one that can't be cleared still there, this
  // save could never commit, and one cut short would pass for committed at the next start.
  StateEntryError marker;
  clearLeftover(dir, COMMIT_MARKER_PATH, &marker);
  if (marker.reason) {
    if (leftover != nullptr) *leftover = marker;
    return failWith(reason, marker.reason);
  }
  FreshEntries written;
  if (writeFresh(cache, graph, dir, time, &written, reason, at) != OK) {
    discardOwn(dir, written);
    return FAILED;
  }
  at->clear();
  if (syncDirectory(dir / STATE_DIR, reason) != OK) {
    discardOwn(dir, written);
    return FAILED;
  }
  // Another writer may have saved or settled while this save wrote. What stands beside the
  // state is then not all this save's to commit or to remove; the next settling clears it. The
  // lock is checked last, so that none can have got in since.
  if (!freshEntriesStand(dir, written)) return failWith(reason, reasonCode(Reason::STATE_CHANGED));
  if (seen != nullptr && checkSeen(dir, *seen, reason) != OK) return FAILED;
  if (checkLock(lock, dir, reason, leftover) != OK) return FAILED;
  *at = COMMIT_MARKER_PATH;
  if (commit(dir, reason) != OK) {
    discardOwn(dir, written);
    return FAILED;
  }
  at->clear();
  // A writer that got in after the last check (the lock file removed once more) may have
  // settled this save's entries away: then the marker would commit what that writer has half
  // written, or nothing, so it goes before anyone can act on it.
  if (!freshEntriesStand(dir, written)) {
    ::unlink((dir / COMMIT_MARKER_PATH).c_str());
    return failWith(reason, reasonCode(Reason::STATE_CHANGED));
  }
  if (seen != nullptr) *seen = written.nodeCache;
  return finishCommitted(dir, reason, nullptr, leftover);
}

}  // namespace

ResultCode settleState(const fs::path& dir, std::error_code* reason, fs::path* entry) {
  std::error_code ec;
  bool committed = present(dir / COMMIT_MARKER_PATH, ec);
  if (ec) {
    // Nothing tells whether a save was committed: the state directory itself can't be read.
    if (entry != nullptr) *entry = STATE_DIR;
    return failWith(reason, ec);
  }
  return committed ? finishCommitted(dir, reason, entry, nullptr) : discardUncommitted(dir, reason);
}

std::optional<FileIdentity> savedNodeCache(const fs::path& dir, std::error_code* reason) {
  std::error_code ec;
  bool committed = present(dir / COMMIT_MARKER_PATH, ec);
  if (ec) {
    failWith(reason, ec);
    return std::nullopt;
  }
  if (committed) {
    std::optional<FileIdentity> fresh = identityAt(dir / FRESH_NODE_CACHE_PATH, &ec);
    if (ec) failWith(reason, ec);
    if (fresh || ec) return fresh;
  }
  return identityAt(dir / NODE_CACHE_PATH, reason);
}

ResultCode commitState(const NodeCache& cache, const Wumbix::Mpg& graph, const fs::path& dir,
                       fs::file_time_type time, std::error_code* reason, StateEntryError* leftover,
                       std::optional<FileIdentity>* seen, WorkspaceLock* lock) {
  std::error_code failure;
  fs::path at;
  if (commitSteps(cache, graph, dir, time, &failure, leftover, seen, lock, &at) == OK) return OK;
  nameRefused(dir, at, failure, leftover);
  return failWith(reason, failure);
}
