// Making a working directory a workspace, and telling whether it is one.
#ifndef WUMBIX_CORE_WORKSPACE_H_
#define WUMBIX_CORE_WORKSPACE_H_

#include <filesystem>
#include <system_error>

#include "core/types.h"

// True when anything exists at dir / STATE_DIR. A status query that fails for another reason
// than a missing path counts as "initialised", so that nothing is created over it.
bool isInitialized(const std::filesystem::path& dir);

// Creates STATE_DIR, CONNECTOME_DIR and GEOMETER_DIR in dir and a node cache holding "origin",
// "base" and "meta", all or nothing: the state is built and flushed under a temporary name
// (INIT_TEMP_PREFIX), which one rename that never replaces an entry makes STATE_DIR, so that a
// kill at any point leaves either no STATE_DIR or a whole one. Returns INVALID_TARGET when dir is
// initialised already, or is by the time of the rename (nothing changes), or FAILED with *reason
// set when the file system refuses a step; the temporary directory is then gone. Once STATE_DIR is
// in place, leftovers of earlier inits that were cut short are removed, as far as they can be.
// Prints nothing: callers report.
ResultCode initWorkspace(const std::filesystem::path& dir, std::error_code* reason = nullptr);

#endif  // WUMBIX_CORE_WORKSPACE_H_
