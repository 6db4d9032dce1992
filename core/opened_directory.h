// The working directory a session opened, held open so that the session can tell whether the
// path it joins records' paths with still leads there. A directory moved away, or another put at
// its path, is not the workspace: changing files there would change someone else's tree.
#ifndef WUMBIX_CORE_OPENED_DIRECTORY_H_
#define WUMBIX_CORE_OPENED_DIRECTORY_H_

#include <filesystem>

class OpenedDirectory {
 public:
  // Holds nothing: isAt is false for every path.
  OpenedDirectory() = default;
  // Holds the directory at dir, when one is there (not passed on to programs it starts).
  explicit OpenedDirectory(const std::filesystem::path& dir);
  ~OpenedDirectory();
  OpenedDirectory(OpenedDirectory&& other) noexcept;
  OpenedDirectory& operator=(OpenedDirectory&& other) noexcept;
  OpenedDirectory(const OpenedDirectory&) = delete;
  OpenedDirectory& operator=(const OpenedDirectory&) = delete;

  // True when path names the held directory now. Both are queried at the call, so that what the
  // file system reports of a directory (an overlay's may change at a copy-up) is compared alike on
  // both sides. False when path names another directory, nothing, or can't be queried.
  bool isAt(const std::filesystem::path& path) const;

 private:
  int fd_ = -1;
};

#endif  // WUMBIX_CORE_OPENED_DIRECTORY_H_
