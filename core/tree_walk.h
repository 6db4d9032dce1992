// One walk of the working tree that serves the scan, the missing-file check and the base rebuild.
#ifndef WUMBIX_CORE_TREE_WALK_H_
#define WUMBIX_CORE_TREE_WALK_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One visible entry of the working tree. Names are views into relativePath, which keeps the
// listing of a large tree small.
struct TreeEntry {
  std::string relativePath;       // relative to the working directory, elements joined by "/"
  std::uint32_t nameStart = 0;    // where the last element begins in relativePath
  std::uint32_t parentStart = 0;  // where the parent's last element begins; 0 at the top level
  bool isDirectory = false;       // a directory, or a link to one (not followed by the walk)

  // Its last element, the doodle id.
  std::string_view name() const { return std::string_view(relativePath).substr(nameStart); }
  // The last element of its parent; empty at the top level.
  std::string_view parentName() const {
    if (nameStart == 0) return {};
    return std::string_view(relativePath).substr(parentStart, nameStart - 1 - parentStart);
  }
};

// The entries in walk order: a directory before its contents, the file system's order within one.
using TreeListing = std::vector<TreeEntry>;

// Walks dir (absolute) recursively without following directory links. Hidden entries (an element
// below dir beginning with '.') and whole hidden subtrees are left out, and so are entries whose
// name holds a line end, which the state files can't store, with everything below them. A
// directory that can't be read is listed without its contents; a dir that can't be opened gives
// an empty listing. Relative paths come from the walk itself, the root made canonical once.
// Never throws.
TreeListing walkWorkingTree(const std::filesystem::path& dir);

#endif  // WUMBIX_CORE_TREE_WALK_H_
