// The program's command-line modes.
#ifndef WUMBIX_CLI_COMMAND_LINE_H_
#define WUMBIX_CLI_COMMAND_LINE_H_

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

enum class CliMode : int {
  HELP = 0,
  VERSION = 1,
  INIT = 2,
  REPL = 3,
  IMPORT = 5,
  EXPORT = 6,
  INVALID = -1,
};

struct ImportOptions {
  std::int32_t type = -1;  // -1: not given
  std::unordered_set<std::string> layers;
  std::string name;  // empty: not given
  std::string from;  // empty: not given
};

// The mode that the first argument chooses, compared exactly.
CliMode modeOf(const std::string& word);

// Runs the program for its arguments (without the program's name); returns the exit status.
int runCommandLine(const std::vector<std::string>& args);

#endif  // WUMBIX_CLI_COMMAND_LINE_H_
