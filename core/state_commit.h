// Saving the node cache and the connectome as one state, and settling a save a crash cut short.
//
// A save writes both files beside the old ones ("node-cache.new", "connectome.new"), then commits
// by creating an empty marker ("save-commit") in the state directory, then moves both into place
// and removes the marker. A state directory that holds the marker has a committed save to finish;
// one without it may hold an uncommitted save's leftovers, which are discarded. Every step can be
// repeated after a crash at any point, so a reader that settles first never sees a mixed pair.
// Where a directory can't be renamed (an overlay's lower layer), the old connectome is removed
// once the save has committed, and a new one is copied into place (see placeDirectory).
#ifndef WUMBIX_CORE_STATE_COMMIT_H_
#define WUMBIX_CORE_STATE_COMMIT_H_

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/file_identity.h"
#include "core/mpg.h"
#include "core/types.h"
#include "core/workspace_lock.h"

// Where a save writes the next state before it commits, and the marker that commits it.
const std::filesystem::path FRESH_NODE_CACHE_PATH = ".wumbix/node-cache.new";
const std::filesystem::path FRESH_CONNECTOME_DIR = ".wumbix/connectome.new";
const std::filesystem::path OLD_CONNECTOME_DIR = ".wumbix/connectome.old";
// Where a connectome that can't be renamed into place is copied, to be renamed there instead.
const std::filesystem::path COPIED_CONNECTOME_DIR = ".wumbix/connectome.copy";
const std::filesystem::path COMMIT_MARKER_PATH = ".wumbix/save-commit";

// An entry of the state directory, relative to the working directory, and what is wrong with it.
struct StateEntryError {
  std::filesystem::path entry;
  std::error_code reason;
};

// Writes cache (with time in its header) and graph as dir's state in one commit. Settles an
// earlier save first. FAILED, with *reason set, when it can't: before the commit the previous
// state stays in place; after it (a rename refused) the next settleState finishes the save. Once
// both new files are in place the save has happened and the result is OK; when a leftover of it
// (the old connectome, the marker) can't be removed, *leftover names the first such entry. A
// marker left by an earlier save that can't be removed fails the save before anything is
// written, with *leftover naming it too. A save refused for want of permission, or by a file
// system mounted read-only, names in *leftover what refused it: STATE_DIR when this user can't
// make entries in it, else the entry being written where that is known.
//
// When seen is given, it is the node cache the caller read or last saved (none: it read none),
// and the save goes ahead only when the state on disk still holds that one (see
// savedNodeCache): otherwise it is FAILED with reason STATE_CHANGED before anything is written,
// so that it never replaces a state the caller did not see. The state is compared again just
// before the commit, and the save's own new entries must still stand then: when another writer
// saved or settled meanwhile, the save is FAILED with reason STATE_CHANGED, commits nothing and
// leaves what stands beside the state to the next settling. Once this save has committed, *seen
// is the node cache it wrote.
//
// When lock is given, it is the caller's hold on dir's workspace, and the save goes ahead only
// while it holds (see WorkspaceLock::keep), checked before anything is written and again as the
// last step before the commit: otherwise it is FAILED before anything is written, or commits
// nothing, with reason WORKSPACE_IN_USE when another process holds the lock (lock->holder() names
// it), else the lock's own reason, with *leftover naming LOCK_PATH.
ResultCode commitState(const NodeCache& cache, const Wumbix::Mpg& graph,
                       const std::filesystem::path& dir, std::filesystem::file_time_type time,
                       std::error_code* reason = nullptr, StateEntryError* leftover = nullptr,
                       std::optional<FileIdentity>* seen = nullptr, WorkspaceLock* lock = nullptr);

// The node cache of the state saved in dir, without settling anything: a committed save's new
// one until it is in place, else the one at NODE_CACHE_PATH; none when there is none. Also none,
// with *reason set, when that can't be told.
std::optional<FileIdentity> savedNodeCache(const std::filesystem::path& dir,
                                           std::error_code* reason = nullptr);

// Leaves dir's state directory holding one saved state: finishes a committed save, discards the
// leftovers of an uncommitted one; nothing to do is OK. Leftovers are removed as far as they can
// be, and one that stays is no failure. FAILED, with *reason set, when a committed save can't be
// finished: the pair must not be read then. A committed save is finished only when its new entries
// are what a save writes ("connectome.new" a directory, "node-cache.new" a regular file, neither a
// symbolic link); otherwise nothing is moved or removed and *entry names the first that is not.
// FAILED, with *entry set to STATE_DIR and nothing done, when whether a save was committed can't
// be told: the state directory can't be searched. Every reader of the pair calls it first.
ResultCode settleState(const std::filesystem::path& dir, std::error_code* reason = nullptr,
                       std::filesystem::path* entry = nullptr);

#endif  // WUMBIX_CORE_STATE_COMMIT_H_
