#include "core/merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <unordered_map>

#include "core/atomic_write.h"
#include "core/link_helpers.h"
#include "core/merge_temp.h"
#include "core/names.h"
#include "core/purge_remove.h"
#include "core/reasons.h"
#include "core/regular_file.h"
#include "core/tree_path.h"

namespace fs = std::filesystem;

namespace {

using Texts = std::unordered_map<std::string, std::string>;

// The piece of the file's own name after its last ".", or the whole name without one.
bool isMergeableName(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::string piece = name.substr(name.rfind('.') + 1);
  return piece == "md" || piece == "txt" || piece.empty();
}

// Opens the regular file at relative below root for reading, never through a symbolic link
// (the entry included) and never waiting on a special file. -1 with reason empty when it is
// missing (its directory too), with reason set when it can't be opened or is no regular file.
int openTreeFile(const fs::path& root, const fs::path& relative, std::error_code& reason) {
  int dir = openTreeDirectory(root, relative.parent_path(), &reason);
  if (dir >= 0) {
    int fd = openRegularFileAt(dir, relative.filename().c_str(), O_NOFOLLOW, &reason);
    ::close(dir);
    if (fd >= 0) return fd;
  }
  if (reason == std::errc::no_such_file_or_directory || reason == std::errc::not_a_directory) {
    reason.clear();
  }
  return -1;
}

// Appends what is left to read of fd to text, and closes fd.
ResultCode readAndClose(int fd, std::string& text, std::error_code& reason) {
  const bool read = readEach(fd, [&text](std::string_view piece) {
    text += piece;
    return true;
  });
  if (!read) reason = lastError();
  ::close(fd);
  return read ? OK : FAILED;
}

// Reads the whole file at relative as openTreeFile opens it: OK with found clear when it is
// missing, FAILED with reason set when it can't be read.
ResultCode readTreeFile(const fs::path& root, const fs::path& relative, std::string& text,
                        bool& found, std::error_code& reason) {
  int fd = openTreeFile(root, relative, reason);
  found = fd >= 0 || reason;
  if (fd < 0) return reason ? FAILED : OK;
  return readAndClose(fd, text, reason);
}

// The text of a file that is to be merged, when its file can be both read and, by the purge
// after, removed: a missing file has none.
ResultCode sourceText(const std::string& id, const DoodleRecord& record, const fs::path& root,
                      std::string& text, Refusal* refusal) {
  if (!isMergeableName(record.path)) {
    return refuse(refusal, id, FAILED, reasonCode(Reason::NOT_A_TEXT_NAME));
  }
  if (!isPathInsideTree(record.path)) {
    return refuse(refusal, id, FAILED, std::make_error_code(std::errc::cross_device_link));
  }
  bool found = false;
  std::error_code reason;
  if (readTreeFile(root, record.path, text, found, reason) != OK) {
    return refuse(refusal, id, FAILED, reason);
  }
  if (found && checkTreeRemoval(root, record.path, &reason) != OK) {
    return refuse(refusal, id, FAILED, reason);
  }
  return OK;
}

ResultCode checkSources(const NodeCache& nodeCache, const std::unordered_set<std::string>& doodles,
                        const fs::path& root, Texts& texts, Refusal* refusal) {
  for (const auto& d : doodles) {
    if (isSpecialDoodle(d)) {
      return refuse(refusal, d, INVALID_ARGUMENT,
                    std::make_error_code(std::errc::operation_not_permitted));
    }
    auto it = nodeCache.find(d);
    if (it == nodeCache.end()) return refuse(refusal, d, DOODLE_NOT_FOUND);
    if (it->second.abstract) continue;
    if (ResultCode r = sourceText(d, it->second, root, texts[d], refusal); r != OK) return r;
  }
  return OK;
}

// Where the merged text goes (relative to root), with what that file holds already.
// INVALID_ARGUMENT when the target is a directory doodle or no regular file; FAILED when its
// directory can't be reached without a symbolic link or it can't be read.
ResultCode checkTarget(const NodeCache& nodeCache, const std::string& newName, const fs::path& root,
                       fs::path& target, bool& exists, std::string& existing, Refusal* refusal) {
  target = newName;
  if (auto it = nodeCache.find(newName); it != nodeCache.end() && !it->second.abstract) {
    if (it->second.directory) {
      return refuse(refusal, newName, INVALID_ARGUMENT,
                    std::make_error_code(std::errc::is_a_directory));
    }
    if (!isPathInsideTree(it->second.path)) {
      return refuse(refusal, newName, INVALID_ARGUMENT,
                    std::make_error_code(std::errc::cross_device_link));
    }
    target = it->second.path;
  }
  std::error_code reason;
  if (checkTreeDirectory(root, target, &reason) != OK) {
    return refuse(refusal, newName, FAILED, reason);
  }
  if (readTreeFile(root, target, existing, exists, reason) == OK) return OK;
  const bool wrongKind = reason == std::errc::is_a_directory || reason == notRegularFileError();
  return refuse(refusal, newName, wrongKind ? INVALID_ARGUMENT : FAILED, reason);
}

// Takes id out of its own neighbour sets; id stays a member where it was one.
void dropSelfLinks(Wumbix::Mpg& graph, const std::string& id) {
  for (auto& [name, layer] : graph.layers) {
    if (auto it = layer.find(id); it != layer.end()) it->second.erase(id);
  }
}

void foldGraph(Wumbix::Mpg& graph, NodeCache& nodeCache,
               const std::unordered_set<std::string>& doodles, const std::string& newName) {
  addAbstractDoodle(nodeCache, newName);
  for (const auto& d : doodles) copyAllLinks(graph, d, newName);
  graph.addLayer(newName);
  nodeCache.at(newName).layer = true;
  for (const auto& d : doodles) {
    if (graph.hasLayer(d)) copyLayerRenamed(graph, d, newName);
  }
  // A merged doodle's link to newName, or to its own nested map's centre, comes back as a link of
  // newName to itself.
  dropSelfLinks(graph, newName);
}

ResultCode checkNewName(const std::unordered_set<std::string>& doodles, const std::string& newName,
                        Refusal* refusal) {
  if (!isAcceptableName(newName)) return refuse(refusal, newName, INVALID_ARGUMENT);
  // A special doodle would become a layer, and its merged file one that no refresh can track.
  if (isSpecialDoodle(newName)) {
    return refuse(refusal, newName, INVALID_ARGUMENT,
                  std::make_error_code(std::errc::operation_not_permitted));
  }
  if (doodles.count(newName)) {
    return refuse(refusal, newName, INVALID_ARGUMENT, reasonCode(Reason::ONE_OF_THE_MERGED));
  }
  return OK;
}

}  // namespace

ResultCode mergeDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache,
                        const std::unordered_set<std::string>& doodles, const std::string& newName,
                        const fs::path& root, Refusal* refusal) {
  clearMergeLeftover(root);
  if (ResultCode r = checkNewName(doodles, newName, refusal); r != OK) return r;
  Texts texts;
  if (ResultCode r = checkSources(nodeCache, doodles, root, texts, refusal); r != OK) return r;
  if (!texts.empty()) {
    fs::path target;
    bool replacing = false;
    std::string content;
    ResultCode r = checkTarget(nodeCache, newName, root, target, replacing, content, refusal);
    if (r != OK) return r;
    content += "\n\n";
    for (const auto& d : doodles) content += texts[d] + "\n\n";
    std::error_code reason;
    if (writeMergedFile(root, target, replacing, content, &reason) != OK) {
      return refuse(refusal, newName, FAILED, reason);
    }
  }
  foldGraph(graph, nodeCache, doodles, newName);
  if (ResultCode r = purgeDoodles(graph, nodeCache, doodles, root, refusal); r != OK) {
    // The text is in place, and the graph folded: what the purge left is still to be purged.
    if (refusal != nullptr) refusal->acted = true;
    return FAILED;
  }
  return OK;
}
