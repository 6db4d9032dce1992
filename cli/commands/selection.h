// "select": builds the selection word by word and runs its sub-commands, which only it (and the
// Ctrl-G key, for the grow) can reach.
#ifndef WUMBIX_CLI_COMMANDS_SELECTION_H_
#define WUMBIX_CLI_COMMANDS_SELECTION_H_

#include <istream>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "core/types.h"

// Walks the words of the line: a sub-command's word or alias runs it on the same line, a
// node-cache id toggles itself in the selection, any other word is DOODLE_NOT_FOUND without
// stopping the line. The line's result is its last word's, unless a sub-command failed, which
// ends the line with that sub-command's code.
class Select : public NormalCommand {
 public:
  std::string name() const override { return "select"; }
  std::vector<std::string> aliases() const override { return {"s", "selection"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// Selection := the doodles in view.
class SelectAll : public NormalCommand {
 public:
  std::string name() const override { return "all"; }
  std::vector<std::string> aliases() const override { return {"a"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// Refused while parsing.
class SelectAuto : public NormalCommand {
 public:
  std::string name() const override { return "auto"; }
};

// Empties the selection.
class SelectClear : public UtilityCommand {
 public:
  std::string name() const override { return "clear"; }
  std::vector<std::string> aliases() const override { return {"c"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// Adds the neighbours of the selection in the active layers, then keeps only what is in view.
class SelectGrow : public NormalCommand {
 public:
  std::string name() const override { return "grow"; }
  std::vector<std::string> aliases() const override { return {"g"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// Adds every member of the layer named by the next word; MISSING_ARGUMENT without a word,
// BAD_LAYER when no layer bears it.
class SelectLayer : public UtilityCommand {
 public:
  std::string layer;

  std::string name() const override { return "layer"; }
  std::vector<std::string> aliases() const override { return {"l", "layers"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Selection := the doodles in view that were not selected.
class SelectInvert : public NormalCommand {
 public:
  std::string name() const override { return "invert"; }
  std::vector<std::string> aliases() const override { return {"i"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

#endif  // WUMBIX_CLI_COMMANDS_SELECTION_H_
