// "text": hands a doodle's file to the user's editor, making the doodle or its file first when
// needed.
#ifndef WUMBIX_CLI_COMMANDS_TEXT_H_
#define WUMBIX_CLI_COMMANDS_TEXT_H_

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

#include "cli/commands/command.h"

// A new id becomes a file doodle linked to "origin" in the current layer, with an empty file; an
// abstract doodle becomes a file doodle at the top of the tree. Then the editor named by EDITOR
// runs on the file; FAILED, keeping what was made, when EDITOR is unset or only blanks. A file
// whose path passes through a directory that is a symbolic link or lies in the state directory,
// or that can't be made, is refused with the reason before anything changes, and no editor runs.
class Text : public UtilityCommand {
 public:
  std::string doodle;

  std::string name() const override { return "text"; }
  std::vector<std::string> aliases() const override { return {"edit", "t"}; }
  ResultCode parseArguments(std::istream& arguments) override;
  ResultCode execute() override;

 private:
  ResultCode createNewDoodle();
  ResultCode prepareKnownDoodle();
  ResultCode checkReachable(const std::filesystem::path& path);
};

#endif  // WUMBIX_CLI_COMMANDS_TEXT_H_
