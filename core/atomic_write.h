// Writing state files so that a failure never leaves a half-written or mixed state in place.
#ifndef WUMBIX_CORE_ATOMIC_WRITE_H_
#define WUMBIX_CORE_ATOMIC_WRITE_H_

#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/file_identity.h"
#include "core/types.h"

// Stores why a write failed in *reason, when the caller asked for it. Returns FAILED.
ResultCode failWith(std::error_code* reason, std::error_code error);

// The reason errno holds now, as an error code of the system's.
std::error_code lastError();

// Writes all of content to fd, going on after a short or interrupted write. False, with errno
// set, when a write fails.
bool writeAll(int fd, std::string_view content);

// Creates or empties the file at path (never through a symbolic link there), writes content and
// flushes it to disk. FAILED with *reason set when a step fails; what was written may remain.
ResultCode writeWholeFile(const std::filesystem::path& path, std::string_view content,
                          std::error_code* reason = nullptr);

// The same for the file at name inside the directory dir (AT_FDCWD: the current one), opened
// with flags added to the create's (O_TRUNC, O_EXCL, O_APPEND, …). *created, when asked for,
// tells whether the open made the file; *identity, when asked for, is the file once written.
ResultCode writeWholeFileAt(int dir, const char* name, int flags, std::string_view content,
                            std::error_code* reason = nullptr, bool* created = nullptr,
                            FileIdentity* identity = nullptr);

// Writes content to tempPath, made anew (a leftover entry there goes first), and renames it over
// path, so that a symbolic link at either name is replaced, never written through. FAILED with
// *reason set when a step fails; path is then as it was and tempPath is gone.
ResultCode replaceFile(const std::filesystem::path& path, const std::filesystem::path& tempPath,
                       std::string_view content, std::error_code* reason = nullptr);

// Puts the complete directory fresh in the place of target (a swap, or two renames where the
// file system can't swap), then removes the old content. FAILED with *reason set when fresh
// can't be put in place; target is then as it was. A leftover of the old content is not an error.
ResultCode replaceDirectory(const std::filesystem::path& fresh, const std::filesystem::path& target,
                            std::error_code* reason = nullptr);

// Makes renames and new entries inside dir durable. FAILED, with *reason set, only when the file
// system reports that it could not write them back (EIO, ENOSPC); a directory that can't be
// opened or synced at all is no error.
ResultCode syncDirectory(const std::filesystem::path& dir, std::error_code* reason = nullptr);

// renameat2 from the current directory with flags (RENAME_NOREPLACE, RENAME_EXCHANGE): 0 on
// success, else -1 with errno set (EINVAL or ENOSYS where the file system can't do it).
int renameWithFlags(const std::filesystem::path& from, const std::filesystem::path& to,
                    unsigned flags);

#endif  // WUMBIX_CORE_ATOMIC_WRITE_H_
