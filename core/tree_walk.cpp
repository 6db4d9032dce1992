#include "core/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

// The walk reads directories with the POSIX calls instead of std::filesystem's iterators: building
// a parsed path object per entry made the walk twice as slow as a plain directory listing, and a
// failing directory would end a recursive iterator's walk instead of being skipped.

namespace {

// Large enough that the allocator maps each block on its own and gives it back whole when freed.
constexpr std::size_t TEXT_BLOCK = 1024 * 1024;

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
  std::size_t entry = 0;  // the directory's index in the listing; unused for the root
  bool root = false;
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
// directory can't be opened or read, and tooLong set when its path is too long to open.
std::vector<Child> readChildren(int rootFd, const std::string& relativePath, bool& tooLong) {
  std::vector<Child> children;
  const char* target = relativePath.empty() ? "." : relativePath.c_str();
  int fd = openat(rootFd, target, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  tooLong = fd < 0 && errno == ENAMETOOLONG;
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

void walkFrom(int rootFd, TreeListing& listing) {
  std::vector<Frame> stack;
  bool tooLong = false;
  stack.push_back(Frame{readChildren(rootFd, "", tooLong), 0, 0, true});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.children.size()) {
      stack.pop_back();
      continue;
    }
    const Child& child = top.children[top.next++];
    const TreeEntry* parent = top.root ? nullptr : &listing[top.entry];
    if (!listing.add(parent, child.name, child.isDirectory) || !child.descend) continue;
    std::size_t index = listing.size() - 1;
    std::string path(listing.back().relativePath);
    stack.push_back(Frame{readChildren(rootFd, path, tooLong), 0, index, false});  // may move top
    if (tooLong) listing.tooLong.push_back(std::move(path));
  }
}

}  // namespace

TreeListing& TreeListing::operator=(TreeListing&& other) noexcept {
  if (this == &other) return *this;
  chunks_ = std::move(other.chunks_);
  size_ = std::exchange(other.size_, 0);
  releasedChunks_ = std::exchange(other.releasedChunks_, 0);
  blocks_ = std::move(other.blocks_);
  blockFirstEntry_ = std::move(other.blockFirstEntry_);
  releasedBlocks_ = std::exchange(other.releasedBlocks_, 0);
  tooLong = std::move(other.tooLong);
  began = other.began;
  blockFree_ = std::exchange(other.blockFree_, 0);
  blockNext_ = std::exchange(other.blockNext_, nullptr);
  other.chunks_.clear();
  other.blocks_.clear();
  other.blockFirstEntry_.clear();
  other.tooLong.clear();
  return *this;
}

char* TreeListing::reserveText(std::size_t size) {
  if (size > blockFree_) {
    std::size_t blockSize = std::max(size, TEXT_BLOCK);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
    blockFirstEntry_.push_back(size_);
    blockNext_ = blocks_.back().get();
    blockFree_ = blockSize;
  }
  char* text = blockNext_;
  blockNext_ += size;
  blockFree_ -= size;
  return text;
}

void TreeListing::releaseBefore(std::size_t index) {
  // A block may go once the next one begins at or before index; the last block never goes.
  while (releasedBlocks_ + 1 < blocks_.size() && blockFirstEntry_[releasedBlocks_ + 1] <= index) {
    blocks_[releasedBlocks_++].reset();
  }
  while (releasedChunks_ < index / CHUNK_ENTRIES) chunks_[releasedChunks_++].reset();
}

bool TreeListing::add(const TreeEntry* parent, std::string_view name, bool isDirectory) {
  std::string_view prefix = parent ? parent->relativePath : std::string_view();
  std::uint16_t parentStart = parent ? parent->nameStart : 0;
  std::size_t nameStart = parent ? prefix.size() + 1 : 0;
  if (nameStart > std::numeric_limits<std::uint16_t>::max()) return false;
  char* text = reserveText(nameStart + name.size());
  if (parent) {
    std::memcpy(text, prefix.data(), prefix.size());
    text[prefix.size()] = '/';
  }
  std::memcpy(text + nameStart, name.data(), name.size());
  if (size_ % CHUNK_ENTRIES == 0) chunks_.push_back(std::make_unique<TreeEntry[]>(CHUNK_ENTRIES));
  TreeEntry& entry = chunks_[size_ / CHUNK_ENTRIES][size_ % CHUNK_ENTRIES];
  ++size_;
  entry.relativePath = std::string_view(text, nameStart + name.size());
  entry.nameStart = static_cast<std::uint16_t>(nameStart);
  entry.parentStart = parentStart;
  entry.isDirectory = isDirectory;
  return true;
}

TreeListing walkWorkingTree(const std::filesystem::path& dir) {
  TreeListing listing;
  listing.began = std::filesystem::file_time_type::clock::now();
  std::error_code ec;
  std::filesystem::path root = std::filesystem::canonical(dir, ec);
  if (ec) return listing;
  int rootFd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0) return listing;
  walkFrom(rootFd, listing);
  close(rootFd);
  return listing;
}
