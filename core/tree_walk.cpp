#include "core/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>
#include <utility>

// The walk reads directories with the POSIX calls instead of std::filesystem's iterators: building
// a parsed path object per entry made the walk twice as slow as a plain directory listing, and a
// failing directory would end a recursive iterator's walk instead of being skipped.

namespace {

struct Child {
  std::string name;
  bool isDirectory = false;
  bool descend = false;  // a real directory, not a link to one
};

// One directory being listed: its children, read at once so that no descriptor stays open while
// the walk is below it.
struct Frame {
  std::vector<Child> children;
  std::size_t next = 0;
  std::string relativePath;
  std::uint32_t nameStart = 0;
};

// Hidden names, "." and ".." among them, and names the state files can't store are never listed.
bool isVisibleName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find_first_of("\n\r") == name.npos;
}

void resolveType(int dirFd, const dirent& entry, Child& child) {
  unsigned char type = entry.d_type;
  struct stat st;
  if (type == DT_UNKNOWN && fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
  }
  if (type == DT_DIR) {
    child.isDirectory = child.descend = true;
  } else if (type == DT_LNK) {
    child.isDirectory = fstatat(dirFd, entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
  }
}

// The visible children of rootFd's relativePath in the file system's order; none when the
// directory can't be opened or read.
std::vector<Child> readChildren(int rootFd, const std::string& relativePath) {
  std::vector<Child> children;
  const char* target = relativePath.empty() ? "." : relativePath.c_str();
  int fd = openat(rootFd, target, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return children;
  DIR* stream = fdopendir(fd);
  if (stream == nullptr) {
    close(fd);
    return children;
  }
  while (const dirent* entry = readdir(stream)) {
    if (!isVisibleName(entry->d_name)) continue;
    Child& child = children.emplace_back();
    child.name = entry->d_name;
    resolveType(dirfd(stream), *entry, child);
  }
  closedir(stream);
  return children;
}

TreeEntry makeEntry(const Frame& parent, const Child& child) {
  TreeEntry entry;
  if (parent.relativePath.empty()) {
    entry.relativePath = child.name;
  } else {
    entry.relativePath.reserve(parent.relativePath.size() + 1 + child.name.size());
    entry.relativePath.append(parent.relativePath).append("/").append(child.name);
    entry.nameStart = static_cast<std::uint32_t>(parent.relativePath.size() + 1);
    entry.parentStart = parent.nameStart;
  }
  entry.isDirectory = child.isDirectory;
  return entry;
}

void walkFrom(int rootFd, TreeListing& listing) {
  std::vector<Frame> stack;
  stack.push_back(Frame{readChildren(rootFd, ""), 0, "", 0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    const Child& child = top.children[top.next++];
    listing.push_back(makeEntry(top, child));
    if (!child.descend) continue;
    const TreeEntry& entry = listing.back();
    Frame below{readChildren(rootFd, entry.relativePath), 0, entry.relativePath, entry.nameStart};
    stack.push_back(std::move(below));  // may move top: nothing of it is used after this
  }
}

}  // namespace

TreeListing walkWorkingTree(const std::filesystem::path& dir) {
  TreeListing listing;
  std::error_code ec;
  std::filesystem::path root = std::filesystem::canonical(dir, ec);
  if (ec) return listing;
  int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return listing;
  walkFrom(rootFd, listing);
  close(rootFd);
  return listing;
}
