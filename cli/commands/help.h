// "help" and "version": information that works in the REPL and from the command line.
#ifndef WUMBIX_CLI_COMMANDS_HELP_H_
#define WUMBIX_CLI_COMMANDS_HELP_H_

#include <string>
#include <vector>

#include "cli/commands/command.h"

class Help : public Command {
 public:
  std::string name() const override { return "help"; }
  std::vector<std::string> aliases() const override { return {"--help", "Help", "HELP"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

class Version : public Command {
 public:
  std::string name() const override { return "version"; }
  std::vector<std::string> aliases() const override { return {"--version"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

#endif  // WUMBIX_CLI_COMMANDS_HELP_H_
