/*
 * Implements "select" and its sub-commands over the session's selection set. Select walks the
 * session's line stream and passes that same stream to any sub-command it finds. A sub-command
 * therefore consumes its own arguments from the line, and Select resumes after them.
 */
#include "cli/commands/selection.h"

#include <string>
#include <unordered_set>

#include "cli/commands/registry.h"
#include "core/navigation.h"

namespace {

// Linear search in registry order; the first command whose word or alias matches wins.
Command* findSubcommand(const std::string& word) {
  for (const auto& command : selectSubcommands) {
    if (command->matches(word)) return command.get();
  }
  return nullptr;
}

}  // namespace

ResultCode Select::execute() {
  ResultCode result = OK;
  std::string word;
  while (readWord(session->lineStream, word)) {
    if (Command* subcommand = findSubcommand(word)) {
      // The shared stream lets SelectLayer take the next word as its layer name; for example,
      // "select l docs x" reads docs as the layer and then toggles x.
      result = subcommand->run(session->lineStream);
      if (result != OK) return result;
    } else if (!session->nodeCache.count(word)) {
      // The line goes on, and a later known id resets the result, so for "select bogus a" with a
      // known the line returns OK.
      result = DOODLE_NOT_FOUND;
    } else {
      // erase returns 0 when the id was absent, so one call toggles it.
      if (!session->selection.erase(word)) session->selection.insert(word);
      result = OK;
    }
  }
  return result;
}

ResultCode SelectAll::execute() {
  session->selection = display->view.shownSet();
  return OK;
}

ResultCode SelectClear::execute() {
  session->selection.clear();
  return OK;
}

ResultCode SelectGrow::execute() {
  std::unordered_set<std::string>& selection = session->selection;
  // The grow result is returned even though the filter below may drop some of what it added.
  ResultCode r = growSelection(session->connectome, selection, session->layerMask);
  const std::unordered_set<std::string> shown = display->view.shownSet();
  std::erase_if(selection, [&](const std::string& id) { return shown.count(id) == 0; });
  return r;
}

ResultCode SelectLayer::parseArguments(std::istream& arguments) {
  layer.clear();
  if (!readWord(arguments, layer)) return MISSING_ARGUMENT;
  return session->connectome.hasLayer(layer) ? OK : BAD_LAYER;
}

ResultCode SelectLayer::execute() {
  session->selection.merge(session->connectome.layerDoodles(layer));
  return OK;
}

ResultCode SelectInvert::execute() {
  std::unordered_set<std::string> inverted = display->view.shownSet();
  // Selected ids that are out of view are dropped: if {a, b} is shown and {b, z} is selected, the
  // result is {a}.
  for (const auto& id : session->selection) inverted.erase(id);
  session->selection = std::move(inverted);
  return OK;
}
