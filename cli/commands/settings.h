// "toggle", "stats" and "about": the run-time flags and what the program says about itself and
// the workspace; and the commands that exist in the language but refuse every use.
#ifndef WUMBIX_CLI_COMMANDS_SETTINGS_H_
#define WUMBIX_CLI_COMMANDS_SETTINGS_H_

#include <istream>
#include <string>
#include <vector>

#include "cli/commands/command.h"

// Flips one display or session flag, named by its word, letter case included.
class Toggle : public NormalCommand {
 public:
  std::string word;
  bool* flag = nullptr;  // the chosen flag; none for an unknown word

  std::string name() const override { return "toggle"; }
  std::vector<std::string> aliases() const override { return {"tgl"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Reports on the node cache, the connectome and the working directory.
class Stats : public UtilityCommand {
 public:
  std::string name() const override { return "stats"; }
  std::vector<std::string> aliases() const override { return {"status"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// The banner, what the program is for and where to learn more; the text stays on screen until
// the next command redraws.
class About : public DisplayCommand {
 public:
  std::string name() const override { return "about"; }
  std::vector<std::string> aliases() const override { return {"info", "?", "/?"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  void show() override;
};

// Refuses every use while parsing, without the redraw hooks.
class Folder : public Command {
 public:
  std::string name() const override { return "folder"; }
};

// The placeholders below refuse every use while parsing; a success would not redraw.
class Bubble : public NormalCommand {
 public:
  std::string name() const override { return "bubble"; }
  std::vector<std::string> aliases() const override { return {"bb"}; }
  ResultCode execute() override { return OK; }
  void onSuccess() override {}
};

class Synthesize : public NormalCommand {
 public:
  std::string name() const override { return "synthesize"; }
  void onSuccess() override {}
};

class Atomize : public NormalCommand {
 public:
  std::string name() const override { return "atomize"; }
  void onSuccess() override {}
};

class Parse : public NormalCommand {
 public:
  std::string name() const override { return "parse"; }
  void onSuccess() override {}
};

#endif  // WUMBIX_CLI_COMMANDS_SETTINGS_H_
