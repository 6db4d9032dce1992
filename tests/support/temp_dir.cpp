/*
 * Makes a unique directory under the system's temporary directory and removes it when the TempDir
 * goes, first giving every directory back its owner permissions. When remove_all fails, removal
 * falls back to walking the tree one descriptor a level, so paths too long for path-based calls
 * still go. The helpers take paths relative to the root. mkdirDeep builds its chain the same way,
 * through descriptors, and contentsBelow snapshots a tree for comparison.
 */
#include "tests/support/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Removes what fd's directory holds, one descriptor a level, so that paths too long for the
// path-based calls go too.
void removeContentsAt(int fd) {
  // fd is consumed either way: closedir closes it on success, and it is closed here on failure.
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    close(fd);
    return;
  }
  while (const dirent* entry = readdir(stream)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Unlinking is tried first; a failure is taken as a directory, which is emptied through its
    // own descriptor and then removed. O_NOFOLLOW keeps the walk from leaving the tree through a
    // link.
    if (unlinkat(dirfd(stream), name.c_str(), 0) == 0) continue;
    int child = openat(dirfd(stream), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (child < 0) continue;
    removeContentsAt(child);
    unlinkat(dirfd(stream), name.c_str(), AT_REMOVEDIR);
  }
  closedir(stream);
}

}  // namespace

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "wumbix-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  // The resolved path is stored, so path() compares equal to paths the program resolves.
  path_ = fs::canonical(pattern);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests make parts read-only to provoke failures; give them back before removing.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Only directories need owner_all, to list and delete their entries; links are skipped so
    // their targets keep their permissions.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
  if (!ec) return;
  int fd = open(path_.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) removeContentsAt(fd);
  fs::remove(path_, ec);
}

void TempDir::write(const fs::path& relative, const std::string& content) const {
  fs::path full = path_ / relative;
  if (full.has_parent_path()) fs::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary);
  out << content;
}

void TempDir::mkdir(const fs::path& relative) const { fs::create_directories(path_ / relative); }

std::string TempDir::read(const fs::path& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDir::exists(const fs::path& relative) const {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path_ / relative, ec));
}

std::string TempDir::mkdirDeep(const std::string& top, std::size_t length,
                               const std::string& leaf) const {
  // Each level adds 201 bytes. With top "t" and length 500, the size goes 1, 202, 403, 604 and
  // stops at three levels.
  const std::string step(200, 'd');
  std::string relative = top;
  mkdir(top);
  int fd = open((path_ / top).c_str(), O_RDONLY | O_DIRECTORY);
  while (fd >= 0 && relative.size() < length) {
    mkdirat(fd, step.c_str(), 0755);
    int next = openat(fd, step.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
    relative += "/" + step;
  }
  if (fd < 0) throw std::runtime_error("mkdirDeep failed");
  // The leaf is made relative to the deepest descriptor, never by its full path.
  if (!leaf.empty()) close(openat(fd, leaf.c_str(), O_WRONLY | O_CREAT, 0644));
  close(fd);
  return relative;
}

std::map<std::string, std::string> contentsBelow(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const fs::file_type type = entry.symlink_status().type();
    // operator[] makes the entry before the type is known. Non-regular entries show file_type as a
    // number.
    std::string& shown = entries[fs::relative(entry.path(), dir).string()];
    if (type == fs::file_type::regular) {
      std::ifstream in(entry.path(), std::ios::binary);
      shown = "file " + std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      shown = "kind " + std::to_string(static_cast<int>(type));
    }
  }
  return entries;
}
