#include "cli/commands/maintenance.h"

#include <iostream>
#include <system_error>

#include "cli/external_program.h"
#include "cli/shown_text.h"
#include "core/graph_edit.h"
#include "core/projection.h"
#include "core/tree_path.h"

namespace fs = std::filesystem;

ResultCode Open::parseArguments(std::istream&) {
  if (!readWord(session->lineStream, doodle)) return FAILED;
  return session->nodeCache.count(doodle) ? OK : DOODLE_NOT_FOUND;
}

ResultCode Open::execute() {
  const DoodleRecord& record = session->nodeCache.at(doodle);
  const fs::path& path = record.path;
  // The opener would follow a directory that is a symbolic link out of the tree. An abstract
  // doodle's own place in the state directory is handed over as it is: opening harms nothing.
  const bool ownPlace = record.abstract && isInStateDirectory(path);
  std::error_code reason;
  if (!ownPlace && checkTreeDirectory(session->workingDirectory, path, &reason) != OK) {
    reportRefusal("open", path, reason);
    return FAILED;
  }
  runAndWait({"xdg-open", (session->workingDirectory / path).string()}, true);
  return OK;
}

ResultCode Rebase::parseArguments(std::istream&) {
  if (!readWord(session->lineStream, layer)) return FAILED;
  if (!session->nodeCache.count(layer)) return DOODLE_NOT_FOUND;
  if (!session->connectome.hasLayer(layer)) {
    std::cerr << shown(layer) << " is not a layer and will not be rebased.\n" << std::flush;
    return INVALID_TARGET;
  }
  return OK;
}

namespace {

// True when a path relative to the folder leaves it; only a whole element ".." does, so that
// a name like "a..b" stays where it is.
bool leavesFolder(const fs::path& relative) {
  for (const auto& element : relative) {
    if (element == "..") return true;
  }
  return false;
}

void reportRefusedMove(const fs::path& from, const fs::path& to, const ShownText& reason) {
  std::cout << "Error: could not move " << shownQuoted(from.native()) << " to "
            << shownQuoted(to.native()) << ": " << reason << "\n";
}

}  // namespace

ResultCode Rebase::execute() {
  auto found = session->nodeCache.find(layer);
  if (found == session->nodeCache.end()) return DOODLE_NOT_FOUND;
  const DoodleRecord folder = found->second;
  if (!folder.abstract && !folder.directory) return NOT_IMPLEMENTED;
  if (!workspaceInPlaceOrReport(*session)) return FAILED;
  const auto members = session->connectome.layerDoodles(layer);
  ResultCode r =
      projectSelection(session->connectome, session->nodeCache, members, session->layerMask, BASE);
  if (r != OK) return r;

  const fs::path& root = session->workingDirectory;
  for (const auto& member : members) {
    auto it = session->nodeCache.find(member);
    if (it == session->nodeCache.end()) return DOODLE_NOT_FOUND;
    const DoodleRecord record = it->second;
    if (record.abstract) continue;
    std::error_code ec;
    const fs::path relative = fs::relative(root / record.path, root / folder.path, ec);
    if (relative.empty()) return FAILED;
    if (!leavesFolder(relative)) continue;

    const fs::path destination = folder.path / member;
    // An abstract doodle's path lies in the state directory: it has no folder to move into.
    if (folder.abstract) {
      reportRefusedMove(record.path, destination, shown(layer + " has no folder"));
      return FAILED;
    }
    std::error_code reason;
    if (moveDoodleFile(session->nodeCache, member, destination, root, &reason) != OK) {
      reportRefusedMove(record.path, destination, shown(reason.message()));
      return FAILED;
    }
  }
  std::cout << "Rebase success. Recommend refresh and save.\n";
  return OK;
}

ResultCode Clean::execute() {
  Wumbix::Mpg& graph = session->connectome;
  for (const auto& id : graph.allDoodles()) {
    if (!session->nodeCache.count(id)) graph.eraseDoodleEverywhere(id);
  }
  for (const auto& name : graph.layerNames()) {
    for (const auto& member : graph.layerDoodles(name)) {
      if (graph.neighbours(member, name).empty()) graph.removeFromLayer(member, name);
    }
    if (graph.layerDoodles(name).empty()) graph.removeLayer(name);
  }
  for (auto& [id, record] : session->nodeCache) record.layer = graph.hasLayer(id);
  return OK;
}
