// "link", "unlink", "new", "rename" and "delete": edits of single doodles and single links.
#ifndef WUMBIX_CLI_COMMANDS_GRAPH_EDIT_H_
#define WUMBIX_CLI_COMMANDS_GRAPH_EDIT_H_

#include <istream>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/commands/command.h"

// Removes the link between two doodles from every active layer; needs the current layer active.
class Unlink : public NormalCommand {
 public:
  std::string first;
  std::string second;

  std::string name() const override { return "unlink"; }
  std::vector<std::string> aliases() const override { return {"ul"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Gives a doodle a new id, keeping the layer mask, the current layer and the view in step.
class Rename : public NormalCommand {
 public:
  std::string oldName;
  std::string newName;

  std::string name() const override { return "rename"; }
  std::vector<std::string> aliases() const override { return {"rn"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Creates an abstract doodle linked to "origin"; an existing id is left as it is.
class New : public NormalCommand {
 public:
  std::string id;

  std::string name() const override { return "new"; }
  std::vector<std::string> aliases() const override { return {"touch"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Links two known doodles in the current layer only.
class Link : public NormalCommand {
 public:
  std::string first;
  std::string second;

  std::string name() const override { return "link"; }
  std::vector<std::string> aliases() const override { return {"ln"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Deletes the named doodles (and their files) and takes them out of the view.
class Delete : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "delete"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

#endif  // WUMBIX_CLI_COMMANDS_GRAPH_EDIT_H_
