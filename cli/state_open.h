// Opening a workspace's state files: holding the workspace, settling an interrupted save first,
// and saying why a connectome can't be read.
#ifndef WUMBIX_CLI_STATE_OPEN_H_
#define WUMBIX_CLI_STATE_OPEN_H_

#include <filesystem>
#include <string>

#include "core/connectome_file.h"
#include "core/workspace_lock.h"

// Takes dir's workspace lock into lock, which the caller keeps while it uses dir's state. False,
// after the reason on standard error, when another process holds it, its entry is no regular
// file, or it can't be opened or made in a state directory this user can write. A lock that
// can't be had in a state directory this user can't write is no failure.
bool lockStateOrReport(const std::filesystem::path& dir, WorkspaceLock& lock);

// Why lock, found IN_USE, can't be had: "the workspace is in use by another wumbix", and the
// holder's process id where it is known.
std::string inUseText(const WorkspaceLock& lock);

// Finishes or discards a save that was cut short in dir, so that the pair read next is one saved
// state. False, after the reason (and the entry of the state directory at fault, when one is) on
// standard error, when that can't be done, or when the state directory can't be read to tell.
bool settleStateOrReport(const std::filesystem::path& dir);

// Writes on standard error why dir's connectome could not be read: the layer file (relative to
// dir) and the reason, or the plain load failure when no file is named.
void reportConnectomeError(const std::filesystem::path& dir, const ConnectomeReadError& error);

#endif  // WUMBIX_CLI_STATE_OPEN_H_
