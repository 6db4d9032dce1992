// One walk of the working tree that serves the scan, the missing-file check and the base rebuild.
#ifndef WUMBIX_CORE_TREE_WALK_H_
#define WUMBIX_CORE_TREE_WALK_H_

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One visible entry of the working tree, as views into the text of its listing.
struct TreeEntry {
  std::string_view relativePath;  // relative to the working directory, elements joined by "/"
  std::uint16_t nameStart = 0;    // where the last element begins in relativePath
  std::uint16_t parentStart = 0;  // where the parent's last element begins; 0 at the top level
  bool isDirectory = false;       // a directory, or a link to one (not followed by the walk)

  // Its last element, the doodle id.
  std::string_view name() const { return relativePath.substr(nameStart); }
  // The last element of its parent; empty at the top level.
  std::string_view parentName() const {
    if (nameStart == 0) return {};
    return relativePath.substr(parentStart, nameStart - 1 - parentStart);
  }
};

// The entries in walk order: a directory before its contents, the file system's order within one.
// It owns the text its entries view, in blocks that never move, so a listing of a large tree
// costs little more than its paths; it can be moved but not copied.
class TreeListing {
 public:
  TreeListing() = default;
  TreeListing(TreeListing&& other) noexcept { *this = std::move(other); }
  TreeListing& operator=(TreeListing&& other) noexcept;

  // Appends an entry for parent's path joined with name (parent null at the top level); false,
  // adding nothing, when the path would be too long for an entry.
  bool add(const TreeEntry* parent, std::string_view name, bool isDirectory);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const TreeEntry& operator[](std::size_t i) const { return entries_[i]; }
  const TreeEntry& back() const { return entries_.back(); }
  std::vector<TreeEntry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<TreeEntry>::const_iterator end() const { return entries_.end(); }

  // Listed directories whose contents could not be read because their path is too long to open:
  // what lies below them is unknown, not absent.
  std::vector<std::string> tooLong;

 private:
  char* reserveText(std::size_t size);

  std::vector<TreeEntry> entries_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockFree_ = 0;
  char* blockNext_ = nullptr;
};

// Walks dir (absolute) recursively without following directory links. Hidden entries (an element
// below dir beginning with '.') and whole hidden subtrees are left out, and so are entries whose
// name holds a line end, which the state files can't store, with everything below them. A
// directory that can't be read is listed without its contents, and also noted in tooLong when its
// path is too long to open; a root that can't be opened gives an empty listing. Relative paths come
// from the walk itself, the root made canonical once. Never throws.
TreeListing walkWorkingTree(const std::filesystem::path& dir);

#endif  // WUMBIX_CORE_TREE_WALK_H_
