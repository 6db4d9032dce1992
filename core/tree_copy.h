// Copying a doodle's entry out of the working tree without ever following a symbolic link: the
// directories of its path are resolved as tree_path.h resolves them, and a link is copied as a
// link.
#ifndef WUMBIX_CORE_TREE_COPY_H_
#define WUMBIX_CORE_TREE_COPY_H_

#include <filesystem>
#include <system_error>

#include "core/types.h"

// OK when the entry at relative below root can be copied: its directory opens below root
// without a symbolic link, and it is a regular file, a directory or a symbolic link. FAILED with
// *reason set otherwise (ENOTSUP for another kind of entry).
ResultCode checkTreeCopy(const std::filesystem::path& root, const std::filesystem::path& relative,
                         std::error_code* reason = nullptr);

// Copies the entry at relative below root to destination, whose directory must exist: a regular
// file with its content and permissions, a symbolic link as a link to the same target, a
// directory as a directory holding copies of the regular files and links directly inside it.
// What is at destination already (or inside the copied directory) is kept and not copied. A
// directory made gets the source's permissions once it is filled. FAILED with *reason set when a
// step fails; what was copied before stays, a file whose copy failed is removed again.
ResultCode copyTreeEntry(const std::filesystem::path& root, const std::filesystem::path& relative,
                         const std::filesystem::path& destination,
                         std::error_code* reason = nullptr);

#endif  // WUMBIX_CORE_TREE_COPY_H_
