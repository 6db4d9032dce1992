// The report of one refresh: the scan's findings and four slots that act on them.
#ifndef WUMBIX_CORE_REFRESHER_H_
#define WUMBIX_CORE_REFRESHER_H_

#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Wumbix {

// One object serves one refresh. The slots are called in declaration order, after the moves and
// untracked entries are applied and before "base" and "meta" are rebuilt. An implementation is
// owned and destroyed through its own type.
class Refresher {
 public:
  std::unordered_map<std::string, std::filesystem::path> moved;      // found at a new place
  std::unordered_map<std::string, std::filesystem::path> conflicts;  // found again elsewhere
  std::unordered_map<std::string, std::filesystem::path> untracked;  // names no record has
  std::unordered_set<std::string> missing;     // file doodles whose path is gone
  std::unordered_set<std::string> present;     // found exactly at their recorded path
  std::vector<std::filesystem::path> tooLong;  // directories too deep to scan, contents unknown
  // Those of present last written at or after the time the refresh compares with (a link: what it
  // leads to). Equal times can't be ordered, so they count as after: a change is never lost.
  std::unordered_set<std::string> modified;

  virtual void handleMissing() = 0;
  virtual void handleModified() = 0;
  virtual void handleMoved() = 0;
  virtual void handleUntracked() = 0;

 protected:
  ~Refresher() = default;
};

}  // namespace Wumbix

#endif  // WUMBIX_CORE_REFRESHER_H_
