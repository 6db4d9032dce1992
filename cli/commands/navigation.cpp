/*
 * Implements the commands that change which doodles are in view, the layer mask, the current layer
 * or the tree's root, along with redrawing, clearing and path finding. Parsing gathers targets
 * from the line, the selection or the view. Execute runs a core operation on the connectome under
 * the session's mask. An onSuccess override, where there is one, then reshapes the view. Collapse
 * and Minimize share minimizeLayers and differ only in whether they keep the mask it returns.
 */
#include "cli/commands/navigation.h"

#include <iostream>
#include <utility>
#include <vector>

#include "cli/shown_text.h"
#include "core/navigation.h"
#include "core/shortest_path.h"

using Ids = std::unordered_set<std::string>;

namespace {

// The layer names typed on the line; DOODLE_NOT_FOUND when none is a known id.
ResultCode readLayerTargets(Ids& targets) {
  targets = NormalCommand::session->readArgumentSet();
  return targets.empty() ? DOODLE_NOT_FOUND : OK;
}

}  // namespace

// Example: targets {A}, mask {A, B}, view {x, y, z}, with x and y in A and x linked to z in B.
// Members is {x, y}, x stays for its link to z, only y leaves the view, and {B} is returned.
Ids minimizeLayers(View& view, const ReplSession& session, const Ids& targets) {
  Ids rest = session.layerMask;
  for (const auto& target : targets) rest.erase(target);
  // Taken as a value before anything is removed, so hiding one member never changes whether
  // another still hangs on the view.
  const Ids shown = view.shownSet();
  Ids members;
  for (const auto& id : shown) {
    for (const auto& target : targets) {
      if (session.connectome.isInLayer(id, target)) {
        members.insert(id);
        break;
      }
    }
  }
  Ids toHide = members;
  for (const auto& layerName : rest) {
    auto layer = session.connectome.layers.find(layerName);
    // Mask entries the connectome has no layer for contribute no links.
    if (layer == session.connectome.layers.end()) continue;
    for (const auto& member : members) {
      auto links = layer->second.find(member);
      if (links == layer->second.end()) continue;
      for (const auto& neighbour : links->second) {
        // A link to another member does not keep a doodle, so members linked only among themselves
        // all go.
        if (shown.count(neighbour) && !members.count(neighbour)) {
          toHide.erase(member);
          break;
        }
      }
    }
  }
  view.removeAll(toHide);
  return rest;
}

ResultCode In::parseArguments(std::istream& arguments) {
  targets.clear();
  return readDoodleSet(arguments, targets);
}

ResultCode In::execute() {
  // A layer's name becomes a file name in the connectome: refuse before anything is created.
  for (const auto& target : targets) {
    // Names of existing layers skip acceptName, so only layers about to be created must pass it.
    if (!session->connectome.hasLayer(target) && !acceptName(target)) return INVALID_ARGUMENT;
  }
  return moveSelectionIn(session->connectome, session->nodeCache, contents, session->layerMask,
                         targets);
}

void In::onSuccess() {
  // With several targets, the current layer is whichever name the unordered set yields first.
  if (!targets.empty()) session->currentLayer = *targets.begin();
  // The view is replaced by the contents, not extended.
  display->view.clear();
  display->view.addAll(contents);
  NormalCommand::onSuccess();
}

// Execute does nothing, so an empty or unknown line fails here with DOODLE_NOT_FOUND and onSuccess
// never runs.
ResultCode Collapse::parseArguments(std::istream&) { return readLayerTargets(targets); }

void Collapse::onSuccess() {
  // The reduced view and mask wait for the next redraw that something else asks for.
  session->layerMask = minimizeLayers(display->view, *session, targets);
}

ResultCode Expand::parseArguments(std::istream&) { return readLayerTargets(targets); }

void Expand::onSuccess() {
  // The members are read in place: expanding "base" brings the whole tree into view.
  std::vector<const std::string*> members;
  for (const auto& target : targets) {
    auto layer = session->connectome.layers.find(target);
    if (layer == session->connectome.layers.end()) continue;
    // Only targets that are layers join the mask; other ids are skipped without a message.
    session->layerMask.insert(target);
    for (const auto& [id, links] : layer->second) members.push_back(&id);
  }
  display->view.addAllByPointer(std::move(members));
  NormalCommand::onSuccess();
}

ResultCode Explore::parseArguments(std::istream& arguments) {
  targets.clear();
  // The words up to the first unknown one count; an unknown word is no error here.
  readDoodleSet(arguments, targets);
  // With no known id on the line, the whole selection becomes the targets.
  if (targets.empty()) targets = session->selection;
  if (targets.empty()) {
    std::cout << "Specify doodles to explore or use a selection.\n";
    return MISSING_ARGUMENT;
  }
  return OK;
}

ResultCode Explore::execute() {
  return exploreSelection(session->connectome, targets, session->layerMask);
}

void Explore::onSuccess() {
  display->view.addAll(targets);
  NormalCommand::onSuccess();
}

ResultCode Grow::parseArguments(std::istream&) {
  targets.clear();
  return resolveTargets(targets);
}

ResultCode Grow::execute() {
  return growSelection(session->connectome, targets, session->layerMask);
}

void Grow::onSuccess() {
  display->view.addAll(targets);
  NormalCommand::onSuccess();
}

ResultCode Hide::parseArguments(std::istream&) {
  targets = session->readArgumentSet();
  if (targets.empty()) {
    // The selection is emptied while parsing, before execute runs.
    targets = session->selection;
    session->selection.clear();
  }
  return OK;
}

ResultCode Hide::execute() {
  display->view.removeAll(targets);
  return OK;
}

void Hide::onSuccess() { NormalCommand::onSuccess(); }

ResultCode Minimize::parseArguments(std::istream&) { return readLayerTargets(targets); }

ResultCode Minimize::execute() {
  // The reduced mask is discarded, so the mask stays as it was, unlike with Collapse.
  minimizeLayers(display->view, *session, targets);
  return OK;
}

ResultCode Out::execute() {
  Ids shown = display->view.shownSet();
  // The shown set is handed to moveSelectionOut and then becomes the whole view.
  moveSelectionOut(session->connectome, shown, session->layerMask);
  display->view.clear();
  display->view.addAll(shown);
  return OK;
}

ResultCode Shrink::parseArguments(std::istream&) {
  targets = display->view.shownSet();
  // With nothing in view the command fails before shrinkSelection is reached.
  return targets.empty() ? FAILED : OK;
}

ResultCode Shrink::execute() {
  return shrinkSelection(session->connectome, targets, session->layerMask);
}

void Shrink::onSuccess() { NormalCommand::onSuccess(); }

ResultCode Subsplore::parseArguments(std::istream&) { return resolveTargets(targets); }

ResultCode Subsplore::execute() {
  subsploreSelection(session->connectome, targets, session->layerMask);
  display->view.addAll(targets);
  return OK;
}

ResultCode RotateIndex::parseArguments(std::istream& arguments) {
  targets.clear();
  return readDoodleSet(arguments, targets);
}

ResultCode RotateIndex::execute() {
  // Only the first target in set order is used; it must already be in view, else the rotation is
  // left alone.
  if (targets.empty() || !display->view.contains(*targets.begin())) return NOTHING_DONE;
  display->rotation.focus = *targets.begin();
  return OK;
}

ResultCode Focus::parseArguments(std::istream&) { return resolveTargets(targets); }

ResultCode Focus::execute() {
  display->view.clear();
  display->view.addAll(targets);
  return OK;
}

ResultCode DrawDisplay::execute() {
  lineEditor->print(display->frame);
  return OK;
}

ResultCode Clear::execute() {
  lineEditor->clearScreen();
  return OK;
}

ResultCode Path::parseArguments(std::istream& arguments) {
  if (!readWord(arguments, from) || !readWord(arguments, to)) return MISSING_ARGUMENT;
  return OK;
}

ResultCode Path::execute() {
  // The search covers the current layer alone, not the whole mask.
  const Ids layers{session->currentLayer};
  // The carriage return lets the result line overwrite this progress text.
  std::cout << "Pathfinding from " << shown(from) << " to " << shown(to) << " ...\r" << std::flush;
  std::vector<std::string> path;
  std::vector<std::string> unused;
  ResultCode r =
      findShortestPath(session->connectome, session->nodeCache, layers, from, to, path, unused);
  if (r == OK) {
    // The trailing spaces blank what is left of the longer progress line; on failure nothing is
    // printed here.
    std::cout << "Path found from " << shown(from) << " to " << shown(to)
              << ".                     \r\n";
  }
  return r;
}
