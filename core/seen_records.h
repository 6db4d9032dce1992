// A set of node-cache records by address, each with one flag.
#ifndef WUMBIX_CORE_SEEN_RECORDS_H_
#define WUMBIX_CORE_SEEN_RECORDS_H_

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/types.h"

// The records a walk found at their recorded path, each with the walk's directory flag: a table of
// their addresses with open addressing, one probe in the common case, where a sorted vector cost
// the scan a binary search for every record. The records must outlive the set and stay put.
class SeenRecords {
 public:
  void reserve(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity < 2 * count) capacity *= 2;
    if (capacity > slots_.size()) rehash(capacity);
  }

  void insert(const DoodleRecord* record, bool isDirectory) {
    if (2 * (count_ + 1) > slots_.size()) rehash(std::max<std::size_t>(16, 2 * slots_.size()));
    std::size_t i = slotOf(record);
    while (slots_[i] != 0 && address(slots_[i]) != key(record)) i = (i + 1) & (slots_.size() - 1);
    if (slots_[i] == 0) ++count_;
    slots_[i] = key(record) | (isDirectory ? 1 : 0);
  }

  // The walk's directory flag for a record it saw; nothing for one it did not.
  std::optional<bool> find(const DoodleRecord* record) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t i = slotOf(record); slots_[i] != 0; i = (i + 1) & (slots_.size() - 1)) {
      if (address(slots_[i]) == key(record)) return (slots_[i] & 1) != 0;
    }
    return std::nullopt;
  }

 private:
  // Records are aligned, so an address's lowest bit is free for the flag.
  static std::uintptr_t key(const DoodleRecord* record) {
    return reinterpret_cast<std::uintptr_t>(record);
  }
  static std::uintptr_t address(std::uintptr_t slot) { return slot & ~std::uintptr_t{1}; }

  std::size_t slotOf(const DoodleRecord* record) const {
    std::uint64_t mixed = static_cast<std::uint64_t>(key(record)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
  }

  void rehash(std::size_t capacity) {
    std::vector<std::uintptr_t> old = std::exchange(slots_, std::vector<std::uintptr_t>(capacity));
    count_ = 0;
    for (std::uintptr_t slot : old) {
      if (slot != 0) insert(reinterpret_cast<const DoodleRecord*>(address(slot)), slot & 1);
    }
  }

  std::vector<std::uintptr_t> slots_;  // 0 is empty; else an address, bit 0 the flag
  std::size_t count_ = 0;
};

#endif  // WUMBIX_CORE_SEEN_RECORDS_H_
