#include "core/merge.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

#include "core/atomic_write.h"
#include "core/link_helpers.h"
#include "core/names.h"
#include "core/purge_remove.h"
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

bool readWhole(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return !in.bad();
}

// The text of a file that is to be merged: a missing file has none; anything but a readable
// regular file is refused, since its doodle is deleted after the merge.
ResultCode sourceText(const DoodleRecord& record, const fs::path& root, std::string& text) {
  if (!isMergeableName(record.path) || !isPathInsideTree(record.path)) return FAILED;
  std::error_code reached;
  if (checkTreeDirectory(root, record.path, &reached) != OK) {
    // A directory that is gone holds no text; one behind a link is outside the tree.
    return reached == symlinkOnPathError() ? FAILED : OK;
  }
  const fs::file_type type = fs::symlink_status(root / record.path, reached).type();
  if (type == fs::file_type::not_found) return OK;
  if (type != fs::file_type::regular) return FAILED;
  return readWhole(root / record.path, text) ? OK : FAILED;
}

ResultCode checkSources(const NodeCache& nodeCache, const std::unordered_set<std::string>& doodles,
                        const fs::path& root, Texts& texts) {
  for (const auto& d : doodles) {
    if (isSpecialDoodle(d)) return INVALID_ARGUMENT;
    auto it = nodeCache.find(d);
    if (it == nodeCache.end()) return DOODLE_NOT_FOUND;
    if (it->second.abstract) continue;
    if (ResultCode r = sourceText(it->second, root, texts[d]); r != OK) return r;
  }
  return OK;
}

// Where the merged text goes (relative to root), with what that file holds already.
// INVALID_ARGUMENT when the target is a directory doodle or no regular file; FAILED when its
// directory can't be reached without a symbolic link.
ResultCode checkTarget(const NodeCache& nodeCache, const std::string& newName, const fs::path& root,
                       fs::path& target, bool& exists, std::string& existing) {
  target = newName;
  if (auto it = nodeCache.find(newName); it != nodeCache.end() && !it->second.abstract) {
    if (it->second.directory || !isPathInsideTree(it->second.path)) return INVALID_ARGUMENT;
    target = it->second.path;
  }
  if (checkTreeDirectory(root, target) != OK) return FAILED;
  std::error_code ec;
  const fs::file_type type = fs::symlink_status(root / target, ec).type();
  exists = type != fs::file_type::not_found;
  if (!exists) return OK;
  if (type != fs::file_type::regular) return INVALID_ARGUMENT;
  return readWhole(root / target, existing) ? OK : FAILED;
}

// The whole new content goes to a hidden file beside the target first, so that a failed write
// leaves the target as it was; a new target never replaces an entry that appeared meanwhile.
ResultCode writeMerged(const fs::path& root, const fs::path& target, bool replacing,
                       const std::string& content, std::error_code* reason) {
  const fs::path temp = target.parent_path() / ("." + target.filename().string() + ".wumbix-merge");
  if (replacing) return replaceFile(root / target, root / temp, content, reason);
  ResultCode r = writeWholeFile(root / temp, content, reason);
  if (r == OK) r = renameTreeEntry(root, temp, target, reason);
  std::error_code ignored;
  if (r != OK) fs::remove(root / temp, ignored);
  return r;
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

}  // namespace

ResultCode mergeDoodles(Wumbix::Mpg& graph, NodeCache& nodeCache,
                        const std::unordered_set<std::string>& doodles, const std::string& newName,
                        const fs::path& root, std::error_code* reason) {
  // A special doodle would become a layer, and its merged file one that no refresh can track.
  if (!isAcceptableName(newName) || isSpecialDoodle(newName) || doodles.count(newName)) {
    return INVALID_ARGUMENT;
  }
  Texts texts;
  if (ResultCode r = checkSources(nodeCache, doodles, root, texts); r != OK) return r;
  if (!texts.empty()) {
    fs::path target;
    bool replacing = false;
    std::string content;
    ResultCode r = checkTarget(nodeCache, newName, root, target, replacing, content);
    if (r != OK) return r;
    content += "\n\n";
    for (const auto& d : doodles) content += texts[d] + "\n\n";
    if (writeMerged(root, target, replacing, content, reason) != OK) return FAILED;
  }
  foldGraph(graph, nodeCache, doodles, newName);
  purgeDoodles(graph, nodeCache, doodles, root);
  return OK;
}
