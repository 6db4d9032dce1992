// One walk of the working tree that serves the scan, the missing-file check and the base rebuild.
#ifndef WUMBIX_CORE_TREE_WALK_H_
#define WUMBIX_CORE_TREE_WALK_H_

#include <filesystem>
#include <string>
#include <vector>

// One visible entry of the working tree.
struct TreeEntry {
  std::filesystem::path relativePath;  // relative to the working directory
  std::string name;                    // its last element, the doodle id
  std::string parentName;              // the last element of its parent; empty at the top level
  bool isDirectory = false;            // a directory itself, not a link to one
};

// The entries in walk order: a directory before its contents, the file system's order within one.
using TreeListing = std::vector<TreeEntry>;

// Walks dir (absolute) recursively without following directory links. Hidden entries (an element
// below dir beginning with '.') and whole hidden subtrees are left out, and so are entries whose
// name holds a line end, which the state files can't store. A directory that can't be read is
// skipped. Relative paths come from the walk itself, the root made canonical once.
TreeListing walkWorkingTree(const std::filesystem::path& dir);

#endif  // WUMBIX_CORE_TREE_WALK_H_
