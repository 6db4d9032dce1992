// Acting on the working tree at a recorded path without ever leaving the tree: every directory of
// the path below the working directory is resolved by the kernel with symbolic links refused, so
// a directory that is (or became) a link can't carry an operation elsewhere. The entry itself
// may be a link: it is acted on as the link.
#ifndef WUMBIX_CORE_TREE_PATH_H_
#define WUMBIX_CORE_TREE_PATH_H_

#include <filesystem>
#include <system_error>

#include "core/types.h"

// The reason given when a directory on a recorded path is a symbolic link.
std::error_code symlinkOnPathError();

// Opens the directory at relative below root ("" is root itself) for the *at calls, never
// through a symbolic link. Returns the descriptor, which the caller closes, or -1 with *reason
// set (symlinkOnPathError() for a link, the system's reason otherwise, EXDEV for "..").
int openTreeDirectory(const std::filesystem::path& root, const std::filesystem::path& relative,
                      std::error_code* reason = nullptr);

// OK when the directory that holds relative opens below root without a symbolic link and
// relative is not in the state directory; FAILED, with *reason set as openTreeDirectory sets it
// (EPERM for the state directory), otherwise.
ResultCode checkTreeDirectory(const std::filesystem::path& root,
                              const std::filesystem::path& relative,
                              std::error_code* reason = nullptr);

// True when relative, in its lexically normal form (no "." or empty elements, ".." resolved),
// is the state directory or lies below it: "./.wumbix/node-cache" does, whatever the spelling.
bool isInStateDirectory(const std::filesystem::path& relative);

// OK when removeTreeEntry could remove the entry at relative now, as far as can be told without
// removing it: its directory opens below root without a symbolic link and lets the caller write
// and search it, and an entry that is a directory (not a link to one) is empty. An entry already
// gone, or its directory, is OK. FAILED with *reason set otherwise (as removeTreeEntry sets it).
ResultCode checkTreeRemoval(const std::filesystem::path& root,
                            const std::filesystem::path& relative,
                            std::error_code* reason = nullptr);

// True when nothing is at path (absolute, or relative to the current directory), as lstat tells
// it: a dangling link is there, and so, for all anyone can tell, is an entry whose status can't be
// queried for another reason than its absence.
bool isEntryGone(const std::filesystem::path& path);

// checkTreeRemoval, removeTreeEntry and renameTreeEntry refuse, with EPERM, a path at or below the
// state directory (see isInStateDirectory).

// Removes the file, link or empty directory at relative. An entry already gone (its directory
// too) counts as removed. FAILED, with *reason set and nothing removed, otherwise.
ResultCode removeTreeEntry(const std::filesystem::path& root, const std::filesystem::path& relative,
                           std::error_code* reason = nullptr);

// Renames the entry at from to to (both relative to root), never replacing an entry at to.
// FAILED, with *reason set and nothing renamed, otherwise (EEXIST when to is taken).
ResultCode renameTreeEntry(const std::filesystem::path& root, const std::filesystem::path& from,
                           const std::filesystem::path& to, std::error_code* reason = nullptr);

#endif  // WUMBIX_CORE_TREE_PATH_H_
