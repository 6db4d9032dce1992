// Structural editing: commands that restructure the mind-map in bulk, and the structural commands
// that are not built yet, which refuse every use while parsing.
#ifndef WUMBIX_CLI_COMMANDS_STRUCTURE_H_
#define WUMBIX_CLI_COMMANDS_STRUCTURE_H_

#include <istream>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/commands/command.h"

// Takes the named doodles out of every active layer; one left in none but "base" and "meta" is
// hung under "origin" or forgotten.
class Remove : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "remove"; }
  std::vector<std::string> aliases() const override { return {"rm"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Deletes the named doodles with their nested maps and files.
class Purge : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "purge"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Cuts the selection off from the doodles around it in the active layers.
class Isolate : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "isolate"; }
  std::vector<std::string> aliases() const override { return {"iso", "isl", "island"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Dissolves the named layers; "base" and "meta" are refused.
class Dissolve : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "dissolve"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Folds the named doodles (or, when the user agrees, the selection) into one.
class Merge : public NormalCommand {
 public:
  std::string newName;
  std::unordered_set<std::string> targets;

  std::string name() const override { return "merge"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Copies the links among the selection in the active layers into one layer.
class Project : public NormalCommand {
 public:
  std::string target;

  std::string name() const override { return "project"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Moves the links among the selection out of the active layers into one layer.
class Flatten : public NormalCommand {
 public:
  std::string target;

  std::string name() const override { return "flatten"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Hands one doodle's links to the doodles in view, in the active layers, to another.
class Replace : public NormalCommand {
 public:
  std::string oldName;
  std::string newName;

  std::string name() const override { return "replace"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
  void onSuccess() override;
};

// Links a centre to each further doodle in the current layer.
class Star : public NormalCommand {
 public:
  std::string center;
  std::string word;
  std::unordered_set<std::string> others;

  std::string name() const override { return "star"; }
  std::vector<std::string> aliases() const override { return {"sprout", "branch", "sprt", "spt"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Links each doodle to the next in the current layer.
class Chain : public NormalCommand {
 public:
  std::vector<std::string> names;
  std::unordered_set<std::string> nameSet;

  std::string name() const override { return "chain"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

class Transfer : public NormalCommand {
 public:
  std::string name() const override { return "transfer"; }
};

class SwapLinks : public NormalCommand {
 public:
  std::string name() const override { return "swap-links"; }
  std::vector<std::string> aliases() const override { return {"swaplinks"}; }
};

class SwapName : public NormalCommand {
 public:
  std::string name() const override { return "swap-name"; }
  std::vector<std::string> aliases() const override { return {"swapname"}; }
};

class SwapFile : public NormalCommand {
 public:
  std::string name() const override { return "swap-file"; }
  std::vector<std::string> aliases() const override { return {"swapfile"}; }
};

class Pluck : public NormalCommand {
 public:
  std::string name() const override { return "pluck"; }
};

class Restar : public NormalCommand {
 public:
  std::string name() const override { return "restar"; }
  ResultCode parseArguments(std::istream&) override { return NOT_IMPLEMENTED; }
};

class Rechain : public NormalCommand {
 public:
  std::string name() const override { return "rechain"; }
  std::vector<std::string> aliases() const override { return {"rc", "rh"}; }
  ResultCode parseArguments(std::istream&) override { return NOT_IMPLEMENTED; }
};

class Substar : public NormalCommand {
 public:
  std::string name() const override { return "substar"; }
};

class Subchain : public NormalCommand {
 public:
  std::string name() const override { return "subchain"; }
};

class Clone : public NormalCommand {
 public:
  std::string name() const override { return "clone"; }
  ResultCode parseArguments(std::istream&) override { return NOT_IMPLEMENTED; }
};

#endif  // WUMBIX_CLI_COMMANDS_STRUCTURE_H_
