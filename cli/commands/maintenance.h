// "open", "rebase" and "clean": handing a file to the desktop, moving a layer's files into its
// folder, and dropping what the node cache no longer knows.
#ifndef WUMBIX_CLI_COMMANDS_MAINTENANCE_H_
#define WUMBIX_CLI_COMMANDS_MAINTENANCE_H_

#include <istream>
#include <string>
#include <vector>

#include "cli/commands/command.h"

// Starts "xdg-open" from PATH on the doodle's full path and waits for it; what the opener does
// is not looked at. A path through a directory that is a symbolic link, or a file doodle's path in
// the state directory, is refused with the reason, and no opener runs; an abstract doodle's path
// in the state directory is handed over as it is.
class Open : public NormalCommand {
 public:
  std::string doodle;

  std::string name() const override { return "open"; }
  std::vector<std::string> aliases() const override { return {"o"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Projects the links among a layer's members into "base", then moves every member's file that
// lies outside the folder of the layer's doodle into the top of that folder, never replacing an
// entry there. Each moved doodle's record follows its file at once.
class Rebase : public NormalCommand {
 public:
  std::string layer;

  std::string name() const override { return "rebase"; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;
};

// Drops connectome doodles without a record, members without links and the layers left empty,
// then sets every record's layer flag to whether its layer exists.
class Clean : public UtilityCommand {
 public:
  std::string name() const override { return "clean"; }
  ResultCode parseArguments(std::istream&) override { return OK; }
  ResultCode execute() override;
};

#endif  // WUMBIX_CLI_COMMANDS_MAINTENANCE_H_
