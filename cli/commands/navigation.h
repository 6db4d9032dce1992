// The view and navigation commands: they decide which doodles are in view, through which layers,
// and around which doodle the tree is drawn.
#ifndef WUMBIX_CLI_COMMANDS_NAVIGATION_H_
#define WUMBIX_CLI_COMMANDS_NAVIGATION_H_

#include <istream>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/commands/command.h"
#include "cli/repl_session.h"
#include "cli/view.h"

// Takes out of view the shown members of the target layers that no layer of the mask other than
// the targets links to a shown doodle outside those members. Returns the mask without the targets.
std::unordered_set<std::string> minimizeLayers(View& view, const ReplSession& session,
                                               const std::unordered_set<std::string>& targets);

// Enters the named layers, creating missing ones: they become the mask, their members the view.
class In : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;
  std::unordered_set<std::string> contents;

  std::string name() const override { return "in"; }
  std::vector<std::string> aliases() const override { return {"cd", "into"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
  void onSuccess() override;
};

// Minimizes the named layers and drops them from the mask, without a redraw.
class Collapse : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "collapse"; }
  std::vector<std::string> aliases() const override { return {"--", "col"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override { return OK; }
  void onSuccess() override;
};

// Puts the members of the named layers in view and the layers into the mask.
class Expand : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "expand"; }
  std::vector<std::string> aliases() const override { return {"+"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override { return OK; }
  void onSuccess() override;
};

// Shows the named doodles (else the selection) with their neighbours in every visible layer,
// adding the layers of those links to the mask.
class Explore : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "explore"; }
  std::vector<std::string> aliases() const override { return {"x", "xpl"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
  void onSuccess() override;
};

// Shows the targets with their neighbours in the mask's layers.
class Grow : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "grow"; }
  std::vector<std::string> aliases() const override { return {"g"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
  void onSuccess() override;
};

// Takes the named doodles out of view; without names, the selection, which is then emptied.
class Hide : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "hide"; }
  std::vector<std::string> aliases() const override { return {"h"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
  void onSuccess() override;
};

// Hides the members of the named layers that hang on nothing else in view; the mask stays.
class Minimize : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "minimize"; }
  std::vector<std::string> aliases() const override { return {"-"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Shows the layers that hold the doodles in view, one nesting level up, and moves the mask up.
class Out : public NormalCommand {
 public:
  std::string name() const override { return "out"; }
  std::vector<std::string> aliases() const override {
    return {"outof", "out-of", "jump", "escape"};
  }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// Not built yet: refuses whatever is in view.
class Shrink : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "shrink"; }
  std::vector<std::string> aliases() const override { return {"sh", "sk"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
  void onSuccess() override;
};

// Enters the target doodles that are layers through their entry doodles, keeping the mask's
// layers and adding the entered ones.
class Subsplore : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "subsplore"; }
  std::vector<std::string> aliases() const override { return {"sbs"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Makes a doodle in view the root of the tree.
class RotateIndex : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "set-rotation"; }
  std::vector<std::string> aliases() const override { return {"r"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Replaces the view with the targets.
class Focus : public NormalCommand {
 public:
  std::unordered_set<std::string> targets;

  std::string name() const override { return "focus"; }
  std::vector<std::string> aliases() const override { return {"f"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Prints the last rendered frame again, as it is, without rendering.
class DrawDisplay : public ReplCommand {
 public:
  std::string name() const override { return "draw"; }
  std::vector<std::string> aliases() const override { return {"ls", "d"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// Clears the terminal; the view comes back with the next redraw.
class Clear : public ReplCommand {
 public:
  std::string name() const override { return "clear"; }
  std::vector<std::string> aliases() const override { return {"clc"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// Says whether two doodles are connected inside the current layer.
class Path : public NormalCommand {
 public:
  std::string from;
  std::string to;

  std::string name() const override { return "path"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

#endif  // WUMBIX_CLI_COMMANDS_NAVIGATION_H_
