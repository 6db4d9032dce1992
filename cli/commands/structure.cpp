/*
 * Implements the structural editing commands. Each parses its targets either from the session's
 * line stream or from the selection. Each then hands the connectome, node cache and layer mask to
 * a core routine and keeps the display's view in step with the result. Commands that touch files
 * first check the workspace with workspaceInPlaceOrReport. When the core refuses, it describes why
 * in a Refusal or an error code, and the command turns that into a message.
 */
#include "cli/commands/structure.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include "cli/commands/question.h"
#include "cli/shown_text.h"
#include "core/chain_star.h"
#include "core/layer_ops.h"
#include "core/merge.h"
#include "core/projection.h"
#include "core/purge_remove.h"
#include "core/replace.h"

namespace {

// Words that would become new doodles must pass the name rule; known ids and the empty word,
// which the core skips, need not.
template <typename Names>
bool acceptNewNames(const Names& names) {
  for (const auto& name : names) {
    // For example, with a known and the empty word present, only a new word such as b is checked
    // by acceptName, and one rejected word refuses the whole set.
    if (!name.empty() && !NormalCommand::session->nodeCache.count(name) && !acceptName(name)) {
      return false;
    }
  }
  return true;
}

// What a refusal names: a file doodle's path, else the id.
std::filesystem::path shownPath(const std::string& id) {
  // An unknown or abstract doodle has no path worth naming, so it falls back to its id.
  const NodeCache& nodeCache = NormalCommand::session->nodeCache;
  auto found = nodeCache.find(id);
  if (found == nodeCache.end() || found->second.abstract) return id;
  return found->second.path;
}

// The line's known ids; none of them is a failure.
ResultCode readTargets(std::unordered_set<std::string>& targets) {
  // The targets come from the session's line, not from the stream argument, which Remove and Purge
  // ignore.
  targets = NormalCommand::session->readArgumentSet();
  return targets.empty() ? FAILED : OK;
}

}  // namespace

ResultCode Remove::parseArguments(std::istream&) { return readTargets(targets); }

ResultCode Remove::execute() {
  ResultCode r =
      removeDoodles(session->connectome, session->nodeCache, targets, session->layerMask);
  // The view drops the targets whatever removeDoodles returned.
  display->view.removeAll(targets);
  return r;
}

ResultCode Purge::parseArguments(std::istream&) { return readTargets(targets); }

ResultCode Purge::execute() {
  // Purging deletes files, so the working directory is checked before the core is called.
  if (!workspaceInPlaceOrReport(*session)) return FAILED;
  Refusal refusal;
  ResultCode r = purgeDoodles(session->connectome, session->nodeCache, targets,
                              session->workingDirectory, &refusal);
  if (r != OK) reportRefusal("purge", shownPath(refusal.id), refusal.reason);
  // Only layers that are gone leave the mask, so that a refused purge changes nothing.
  for (const auto& id : targets) {
    // After a partial purge, only the targets whose layers no longer exist leave the mask.
    if (!session->connectome.hasLayer(id)) session->layerMask.erase(id);
  }
  return r;
}

ResultCode Isolate::parseArguments(std::istream&) {
  // The selection is copied at parse time; later changes do not reach this run.
  targets = session->selection;
  return OK;
}

ResultCode Isolate::execute() {
  return isolateDoodles(session->connectome, targets, session->layerMask);
}

ResultCode Dissolve::parseArguments(std::istream&) {
  targets = session->readArgumentSet();
  return OK;
}

ResultCode Dissolve::execute() {
  // Every refresh rebuilds them, and their members would be hung into the layer just removed.
  if (targets.count(BASE) || targets.count(META)) return FAILED;
  return dissolveLayers(session->connectome, session->nodeCache, targets);
}

ResultCode Merge::parseArguments(std::istream&) {
  // The first word is the new name; the remaining words are the doodles to merge.
  if (!readWord(session->lineStream, newName)) return FAILED;
  targets = session->readArgumentSet();
  if (!targets.empty()) return OK;
  const char* question = "You are about to merge all doodles in the selection. Continue? y/n: ";
  // Ctrl-C gives nullopt and the end of input gives an empty word, so both fail, as does any
  // answer but exactly "y", such as "Y" or "yes".
  if (readAnswerWord(question) != std::optional<std::string>("y")) return FAILED;
  targets = session->selection;
  return OK;
}

ResultCode Merge::execute() {
  // The new name is checked before the workspace, so a bad name fails without the workspace
  // message.
  if (!acceptName(newName)) return INVALID_ARGUMENT;
  if (!workspaceInPlaceOrReport(*session)) return FAILED;
  Refusal refusal;
  ResultCode r = mergeDoodles(session->connectome, session->nodeCache, targets, newName,
                              session->workingDirectory, &refusal);
  if (r != OK) {
    // After the text is written, what is left undone is the purge of the merged doodles.
    const char* action = refusal.acted ? "purge" : refusal.id == newName ? "merge into" : "merge";
    reportRefusal(action, shownPath(refusal.id), refusal.reason);
  }
  // The view is updated both on success and when the merge was carried out but a later purge was
  // refused.
  if (r == OK || refusal.acted) {
    display->view.removeAll(targets);
    display->view.add(newName);
  }
  return r;
}

ResultCode Project::parseArguments(std::istream&) {
  return readWord(session->lineStream, target) ? OK : MISSING_ARGUMENT;
}

ResultCode Project::execute() {
  if (session->selection.empty()) {
    // A selection is needed because projectSelection copies links from it; the message says so
    // before MISSING_ARGUMENT.
    std::cout << "selection required\n";
    return MISSING_ARGUMENT;
  }
  if (!acceptName(target)) return INVALID_ARGUMENT;
  if (!session->connectome.hasLayer(target)) std::cout << shown(target) << " is now a layer\n";
  ResultCode r = projectSelection(session->connectome, session->nodeCache, session->selection,
                                  session->layerMask, target);
  // The target joins the mask after projecting, so projectSelection sees it among the active
  // layers only if it was there already.
  session->layerMask.insert(target);
  return r;
}

ResultCode Flatten::parseArguments(std::istream&) {
  return readWord(session->lineStream, target) ? OK : FAILED;
}

ResultCode Flatten::execute() {
  if (session->selection.empty()) return FAILED;
  if (!acceptName(target)) return INVALID_ARGUMENT;
  if (!session->connectome.hasLayer(target)) std::cout << "Created layer: " << shown(target) << "\n";
  // Unlike Project, the target joins the mask before flattening, so flattenSelection receives it
  // among the active layers.
  session->layerMask.insert(target);
  return flattenSelection(session->connectome, session->nodeCache, session->selection,
                          session->layerMask, target);
}

ResultCode Replace::parseArguments(std::istream&) {
  std::istream& line = session->lineStream;
  // Exactly two words are accepted: fewer gives MISSING_ARGUMENT, a third gives INVALID_ARGUMENT,
  // and the old name must be a known id.
  if (!readWord(line, oldName) || !readWord(line, newName)) return MISSING_ARGUMENT;
  std::string extra;
  if (readWord(line, extra)) return INVALID_ARGUMENT;
  return session->nodeCache.count(oldName) ? OK : DOODLE_NOT_FOUND;
}

ResultCode Replace::execute() {
  if (!acceptName(newName)) return INVALID_ARGUMENT;
  if (!workspaceInPlaceOrReport(*session)) return FAILED;
  std::error_code reason;
  ResultCode r = replaceDoodle(session->connectome, session->nodeCache, oldName, newName,
                               display->view.shownSet(), session->layerMask,
                               session->workingDirectory, &reason);
  // A set error code means the file rename failed; other failures print nothing here.
  if (r == FAILED && reason) {
    std::cout << "Error: could not rename the file: " << reason.message() << "\n";
  }
  return r;
}

void Replace::onSuccess() {
  // On success the new name joins the view and a redraw is requested.
  display->view.add(newName);
  display->redrawPending = true;
}

ResultCode Star::parseArguments(std::istream&) {
  // The command object is reused, so the previous line's further doodles are cleared before
  // reading.
  others.clear();
  std::istream& line = session->lineStream;
  // An empty centre is as good as none.
  if (!readWord(line, center) || center.empty()) return FAILED;
  while (readWord(line, word)) {
    // Empty words are dropped, and the set merges repeats, so "star c a a" links c to a once.
    if (!word.empty()) others.insert(word);
  }
  return OK;
}

ResultCode Star::execute() {
  // The centre is wrapped in a vector so that the same name check applies to it.
  if (!acceptNewNames(std::vector<std::string>{center}) || !acceptNewNames(others)) {
    return INVALID_ARGUMENT;
  }
  // The further doodles join the view before starDoodles runs, whatever it returns.
  display->view.addAll(others);
  return starDoodles(session->connectome, session->nodeCache, center, others,
                     session->currentLayer);
}

ResultCode Chain::parseArguments(std::istream& arguments) {
  // The ordered list keeps repeats and empty words for the core, while the set feeds the view
  // without them; for "chain a b a", names is [a, b, a] and nameSet is {a, b}.
  names.clear();
  nameSet.clear();
  for (std::string word; readWord(arguments, word);) {
    names.push_back(word);
    if (!word.empty()) nameSet.insert(word);
  }
  return OK;
}

ResultCode Chain::execute() {
  if (!acceptNewNames(names)) return INVALID_ARGUMENT;
  display->view.addAll(nameSet);
  return chainDoodles(session->connectome, session->nodeCache, names, session->currentLayer);
}
