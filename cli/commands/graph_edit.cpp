/*
 * Implements the REPL's graph-editing commands: each reads its words and calls the core's graph
 * functions on the session's connectome and node cache. Each parseArguments ignores the stream it
 * is handed and reads session->lineStream directly, so the line must be loaded there first. Rename
 * and Delete first check that the workspace is still in place, keep each doodle's recorded path so
 * a refusal can name it, and afterwards update the view; Rename also updates the layer mask and
 * the current layer. Link acts on the current layer and Unlink on each layer of the mask.
 */
#include "cli/commands/graph_edit.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "core/graph_edit.h"

namespace {

// The path a doodle's record holds, or the id itself when it has none.
std::filesystem::path recordedPath(const std::string& id) {
  // Falls back to the id, so that a refusal for a doodle without a record still names something.
  auto found = NormalCommand::session->nodeCache.find(id);
  return found == NormalCommand::session->nodeCache.end() ? std::filesystem::path(id)
                                                          : found->second.path;
}

}  // namespace

ResultCode Unlink::parseArguments(std::istream&) {
  std::istream& line = session->lineStream;
  // Both words are required; a missing one fails with FAILED.
  if (!readWord(line, first) || !readWord(line, second)) return FAILED;
  return OK;
}

ResultCode Unlink::execute() {
  // Refused unless the current layer is in the mask; then every masked layer is tried, and one
  // success is enough.
  if (!session->layerMask.count(session->currentLayer)) return FAILED;
  bool unlinked = false;
  for (const auto& layer : session->layerMask) {
    if (unlinkDoodles(session->connectome, first, second, layer) == OK) unlinked = true;
  }
  return unlinked ? OK : FAILED;
}

ResultCode Rename::parseArguments(std::istream&) {
  std::istream& line = session->lineStream;
  if (!readWord(line, oldName) || !readWord(line, newName)) return MISSING_ARGUMENT;
  return OK;
}

ResultCode Rename::execute() {
  if (!acceptName(newName)) return INVALID_ARGUMENT;
  if (!workspaceInPlaceOrReport(*session)) return FAILED;
  // Taken before renaming, so a refusal names the path the record held before the core acted.
  const std::filesystem::path shown = recordedPath(oldName);
  std::error_code reason;
  ResultCode r = renameDoodle(session->connectome, session->nodeCache, oldName, newName,
                              session->workingDirectory, &reason);
  if (r != OK) {
    reportRefusal("rename", shown, reason);
    return r;
  }
  // A layer named like the renamed doodle is renamed in the mask and as the current layer too:
  // renaming L while L is current makes the new name current.
  if (session->layerMask.erase(oldName)) session->layerMask.insert(newName);
  if (session->currentLayer == oldName) session->currentLayer = newName;
  // The new name is added to the view whether or not the old one was shown.
  display->view.remove(oldName);
  display->view.add(newName);
  return OK;
}

ResultCode New::parseArguments(std::istream&) {
  return readWord(session->lineStream, id) ? OK : FAILED;
}

ResultCode New::execute() {
  if (!acceptName(id)) return INVALID_ARGUMENT;
  return createDoodle(session->connectome, session->nodeCache, id);
}

ResultCode Link::parseArguments(std::istream&) {
  // Emptied first, so that a word missing from this line is never taken from an earlier one.
  first.clear();
  second.clear();
  std::istream& line = session->lineStream;
  // The second word is read only when the first was found.
  if (readWord(line, first)) readWord(line, second);
  return first.empty() || second.empty() ? FAILED : OK;
}

ResultCode Link::execute() {
  if (!session->nodeCache.count(first)) return DOODLE_NOT_FOUND;
  if (!session->nodeCache.count(second)) return DOODLE_NOT_FOUND;
  return linkDoodles(session->connectome, first, second, session->currentLayer);
}

ResultCode Delete::parseArguments(std::istream&) {
  // An empty line still parses as OK; execute then fails it.
  targets = session->readArgumentSet();
  return OK;
}

ResultCode Delete::execute() {
  if (!workspaceInPlaceOrReport(*session)) return FAILED;
  // Any refused deletion is the result, so that a refusal is never reported as success because
  // of where it fell in the set's order.
  ResultCode result = OK;
  for (const auto& id : targets) {
    const std::filesystem::path shown = recordedPath(id);
    std::error_code reason;
    ResultCode r = deleteDoodle(session->connectome, session->nodeCache, id,
                                session->workingDirectory, &reason);
    if (r == FAILED) reportRefusal("delete", shown, reason);
    if (r != OK) result = r;
  }
  // Every target leaves the view, whether or not its deletion succeeded.
  display->view.removeAll(targets);
  // For example, results OK, FAILED, OK in set order give FAILED.
  return targets.empty() ? FAILED : result;
}
