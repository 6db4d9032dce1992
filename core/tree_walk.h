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
// It owns its entries and the text they view, in blocks that never move, so a listing of a large
// tree costs little more than its paths; it can be moved but not copied.
class TreeListing {
 public:
  class Iterator {
   public:
    Iterator(const TreeListing* listing, std::size_t index) : listing_(listing), index_(index) {}
    const TreeEntry& operator*() const { return (*listing_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const TreeListing* listing_;
    std::size_t index_;
  };

  TreeListing() = default;
  TreeListing(TreeListing&& other) noexcept { *this = std::move(other); }
  TreeListing& operator=(TreeListing&& other) noexcept;

  // Appends an entry for parent's path joined with name (parent null at the top level); false,
  // adding nothing, when the path would be too long for an entry. Earlier entries never move.
  bool add(const TreeEntry* parent, std::string_view name, bool isDirectory);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const TreeEntry& operator[](std::size_t i) const {
    return chunks_[i / CHUNK_ENTRIES][i % CHUNK_ENTRIES];
  }
  const TreeEntry& back() const { return (*this)[size_ - 1]; }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size_); }

  // Frees the entries before index and their text, which must not be read again; the entries
  // from index on stay valid. A reader that goes through the listing once can so give its memory
  // back as it goes.
  void releaseBefore(std::size_t index);

  // Listed directories whose contents could not be read because their path is too long to open:
  // what lies below them is unknown, not absent.
  std::vector<std::string> tooLong;

  // The file clock's time as the walk began, before it read anything: a write after it may have
  // come too late for what the listing knows, none before it has.
  std::filesystem::file_time_type began{};

 private:
  // About a mebibyte of entries a chunk: large enough that the allocator maps each chunk on its
  // own and gives it back whole when freed.
  static constexpr std::size_t CHUNK_ENTRIES = (1 << 20) / sizeof(TreeEntry);

  char* reserveText(std::size_t size);

  std::vector<std::unique_ptr<TreeEntry[]>> chunks_;
  std::size_t size_ = 0;
  std::size_t releasedChunks_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::size_t> blockFirstEntry_;  // the index of the first entry in each block
  std::size_t releasedBlocks_ = 0;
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
