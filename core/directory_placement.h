// Putting a directory in another's place on every file system: where a directory can't be
// renamed (an overlay's lower layer gives EXDEV), a copy of it that can be is renamed instead.
#ifndef WUMBIX_CORE_DIRECTORY_PLACEMENT_H_
#define WUMBIX_CORE_DIRECTORY_PLACEMENT_H_

#include <filesystem>
#include <system_error>

#include "core/types.h"

// Puts the directory from at to, where nothing is, by a rename. Where from can't be renamed, its
// entries (regular files, and directories as empty ones) are copied into staging, made anew (a
// leftover there is only a copy cut short, and goes), flushed, and staging is renamed to to; from
// is then left whole, for the caller to remove once nothing needs it. FAILED, with *reason set,
// when neither can be done; to is then still empty.
ResultCode placeDirectory(const std::filesystem::path& from, const std::filesystem::path& to,
                          const std::filesystem::path& staging, std::error_code* reason = nullptr);

#endif  // WUMBIX_CORE_DIRECTORY_PLACEMENT_H_
