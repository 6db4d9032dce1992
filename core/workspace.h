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
// "base" and "meta". Returns INVALID_TARGET when dir is initialised already (nothing changes), or
// FAILED with *reason set when the file system refuses a step; then no half-made STATE_DIR stays.
// Prints nothing: callers report.
ResultCode initWorkspace(const std::filesystem::path& dir, std::error_code* reason = nullptr);

#endif  // WUMBIX_CORE_WORKSPACE_H_
