// Which file a name led to. Every save puts a new node cache in place by a rename, so a new file
// there has another inode; a file written over in place changes its size or last-write time.
#ifndef WUMBIX_CORE_FILE_IDENTITY_H_
#define WUMBIX_CORE_FILE_IDENTITY_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <system_error>

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec lastWrite{};

  friend bool operator==(const FileIdentity& a, const FileIdentity& b) {
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.lastWrite.tv_sec == b.lastWrite.tv_sec && a.lastWrite.tv_nsec == b.lastWrite.tv_nsec;
  }
};

// The identity of the file that status describes.
FileIdentity identityOf(const struct stat& status);

// The identity of the file at path (a link followed, as readers follow it); none when nothing is
// there. Also none, with *reason set, when the query fails for another reason.
std::optional<FileIdentity> identityAt(const std::filesystem::path& path,
                                       std::error_code* reason = nullptr);

#endif  // WUMBIX_CORE_FILE_IDENTITY_H_
