// A scoped temporary working tree for tests.
#ifndef WUMBIX_TESTS_SUPPORT_TEMP_DIR_H_
#define WUMBIX_TESTS_SUPPORT_TEMP_DIR_H_

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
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
  // Creates top and below it a chain of directories until the relative path of the deepest is at
  // least length bytes, longer than a path may be for the system's calls; a file leaf goes into
  // the deepest when named. Returns the deepest directory's relative path.
  std::string mkdirDeep(const std::string& top, std::size_t length,
                        const std::string& leaf = "") const;

 private:
  std::filesystem::path path_;
};

// Every entry below dir, files and directories at any depth, as paths relative to dir.
inline std::set<std::string> entriesBelow(const std::filesystem::path& dir) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    entries.insert(std::filesystem::relative(entry.path(), dir).string());
  }
  return entries;
}

// Every entry below dir, by its path relative to dir: a regular file's content, any other entry's
// kind. Links are not followed.
std::map<std::string, std::string> contentsBelow(const std::filesystem::path& dir);

// The lines of a text (a file's content, say), in any order.
inline std::multiset<std::string> linesOf(const std::string& text) {
  std::multiset<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.insert(line);
  return lines;
}

#endif  // WUMBIX_TESTS_SUPPORT_TEMP_DIR_H_
