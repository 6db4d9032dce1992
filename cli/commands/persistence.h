// "save", "quit", "refresh" and the refusing "import" and "export".
#ifndef WUMBIX_CLI_COMMANDS_PERSISTENCE_H_
#define WUMBIX_CLI_COMMANDS_PERSISTENCE_H_

#include <istream>
#include <string>
#include <vector>

#include "cli/commands/command.h"
#include "core/types.h"

// Writes the session's node cache (with its cache time) and connectome, framed by the progress
// texts, and notes the written node cache's last-write time as the session's savedTime; FAILED,
// with the reason printed, when either write failed.
ResultCode saveState();

class Save : public UtilityCommand {
 public:
  std::string name() const override { return "save"; }
  std::vector<std::string> aliases() const override { return {"write", "sv"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// Asks whether to save, reading the answer from standard input; an empty answer, "y" or "Y"
// saves. The loop, not the command, ends the REPL. NOTHING_DONE, silently, when Ctrl-C cancels
// the question: the REPL then stays.
class Quit : public UtilityCommand {
 public:
  std::string name() const override { return "quit"; }
  std::vector<std::string> aliases() const override { return {"q", "Quit", "Exit", "exit"}; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
  void onExecuteError(ResultCode code) override;
};

// Reconciles the model with the working tree, reporting through a CliRefresher.
class Refresh : public UtilityCommand {
 public:
  std::string name() const override { return "refresh"; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

// Refuses every use while parsing.
class Import : public UtilityCommand {
 public:
  std::string name() const override { return "import"; }
  std::vector<std::string> aliases() const override { return {"--import"}; }
  ResultCode parseArguments(std::istream&) override { return NOT_IMPLEMENTED; }
  ResultCode execute() override { return NOT_IMPLEMENTED; }
};

// Refuses every use while parsing.
class Export : public UtilityCommand {
 public:
  std::string name() const override { return "export"; }
  ResultCode parseArguments(std::istream&) override { return NOT_IMPLEMENTED; }
  ResultCode execute() override { return NOT_IMPLEMENTED; }
};

#endif  // WUMBIX_CLI_COMMANDS_PERSISTENCE_H_
