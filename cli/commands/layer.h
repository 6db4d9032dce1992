// "layer": toggles layers in the mask and runs its sub-commands, which only it can reach.
#ifndef WUMBIX_CLI_COMMANDS_LAYER_H_
#define WUMBIX_CLI_COMMANDS_LAYER_H_

#include <istream>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/commands/command.h"
#include "core/types.h"

// Walks the words of the line: a sub-command's word runs it, any other word toggles itself and
// the line's remaining ids. Fails with the failing sub-command's code, silently.
class Layer : public NormalCommand {
 public:
  ResultCode lastResult = OK;

  std::string name() const override { return "layer"; }
  std::vector<std::string> aliases() const override {
    return {"l", "layers", "mask", "layermask", "lmask"};
  }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
  void onSuccess() override;
  void onFailure(ResultCode code) override;

 private:
  // Switches word and the line's remaining ids on or off, creating the layers switched on; the
  // last one switched on becomes current. INVALID_ARGUMENT, changing nothing, for a name that
  // can't be a layer.
  ResultCode toggle(const std::string& word);
};

// Mask := every layer of the graph.
class LayerAll : public NormalCommand {
 public:
  std::string name() const override { return "all"; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// Refused while parsing.
class LayerAuto : public NormalCommand {
 public:
  std::string name() const override { return "auto"; }
};

// Current layer := the rest of the line, which must name a layer.
class LayerCurrent : public NormalCommand {
 public:
  std::string layerName;

  std::string name() const override { return "current"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Refused while parsing.
class LayerDissolve : public NormalCommand {
 public:
  std::string name() const override { return "dissolve"; }
};

// Mask := the layers of the doodles in view.
class LayerFull : public NormalCommand {
 public:
  std::string name() const override { return "full"; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// Refused while parsing.
class LayerHide : public NormalCommand {
 public:
  std::string name() const override { return "hide"; }
};

// Mask := the layers among the line's ids, else the current layer.
class LayerSet : public NormalCommand {
 public:
  std::unordered_set<std::string> layers;

  std::string name() const override { return "set"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

#endif  // WUMBIX_CLI_COMMANDS_LAYER_H_
