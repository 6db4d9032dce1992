#include "cli/commands/layer.h"

#include <iostream>
#include <string>

#include "cli/commands/registry.h"
#include "core/layer_ops.h"

namespace {

// Sub-commands are found by their word alone; aliases take no part.
Command* findSubcommand(const std::string& word) {
  for (const auto& command : layerSubcommands) {
    if (command->name() == word) return command.get();
  }
  return nullptr;
}

}  // namespace

ResultCode Layer::execute() {
  lastResult = OK;
  std::string word;
  while (readWord(session->lineStream, word)) {
    if (Command* subcommand = findSubcommand(word)) {
      lastResult = subcommand->run(session->lineStream);
    } else {
      lastResult = toggle(word);
    }
    if (lastResult != OK) return lastResult;
  }
  return lastResult;
}

ResultCode Layer::toggle(const std::string& word) {
  std::unordered_set<std::string> names = session->readArgumentSet();
  if (!word.empty()) names.insert(word);
  std::unordered_set<std::string>& mask = session->layerMask;
  // Every name is checked before anything changes, so a refused line toggles nothing.
  for (const auto& name : names) {
    if (!mask.count(name) && !acceptName(name)) return INVALID_ARGUMENT;
  }
  std::string newCurrent;
  for (const auto& name : names) {
    if (mask.erase(name)) continue;
    mask.insert(name);
    // An existing layer is left as it is; the code only tells that apart.
    createLayer(session->connectome, session->nodeCache, name);
    newCurrent = name;
  }
  session->currentLayer = newCurrent;
  display->redrawPending = true;
  return OK;
}

void Layer::onSuccess() { NormalCommand::onSuccess(); }

// The failing sub-command has printed its own lines already.
void Layer::onFailure(ResultCode) { display->redrawPending = false; }

ResultCode LayerAll::execute() {
  session->layerMask = session->connectome.layerNames();
  return OK;
}

ResultCode LayerCurrent::parseArguments(std::istream&) {
  // A read at the end of the line leaves the string alone, so it is emptied first.
  layerName.clear();
  std::getline(session->lineStream, layerName);
  return session->connectome.hasLayer(layerName) ? OK : FAILED;
}

ResultCode LayerCurrent::execute() {
  session->currentLayer = layerName;
  return OK;
}

ResultCode LayerFull::execute() {
  return layersOfDoodles(session->connectome, display->view.shownSet(), session->layerMask);
}

ResultCode LayerSet::parseArguments(std::istream&) {
  layers = session->readArgumentSet();
  if (layers.empty()) layers.insert(session->currentLayer);
  return OK;
}

ResultCode LayerSet::execute() {
  session->layerMask.clear();
  for (const auto& name : layers) {
    if (session->connectome.hasLayer(name)) session->layerMask.insert(name);
  }
  return OK;
}
