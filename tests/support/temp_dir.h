// A scoped temporary working tree for tests.
#ifndef WUMBIX_TESTS_SUPPORT_TEMP_DIR_H_
#define WUMBIX_TESTS_SUPPORT_TEMP_DIR_H_

#include <filesystem>
#include <string>

class TempDir {
 public:
  // Creates a fresh, empty, canonical directory under the system's temporary directory.
  TempDir();
  // Removes the directory with everything in it (making read-only parts writable first).
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

  // Writes content to the relative path, creating its parent directories.
  void write(const std::filesystem::path& relative, const std::string& content = "") const;
  // Creates a directory (and its parents) at the relative path.
  void mkdir(const std::filesystem::path& relative) const;
  // The whole content of the file at the relative path; empty when it can't be read.
  std::string read(const std::filesystem::path& relative) const;
  bool exists(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

#endif  // WUMBIX_TESTS_SUPPORT_TEMP_DIR_H_
