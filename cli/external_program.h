// Starting another program (the desktop's opener, the user's editor) and waiting for it.
#ifndef WUMBIX_CLI_EXTERNAL_PROGRAM_H_
#define WUMBIX_CLI_EXTERNAL_PROGRAM_H_

#include <string>
#include <vector>

// Starts argv[0] with argv as its arguments, no shell involved, and waits for it to end; with
// searchPath, argv[0] is looked up on PATH. While it runs, interrupts and quits typed at the
// terminal reach only the program, which starts with their default actions. True when the
// program ran and ended with status 0; false when it could not be started or ended otherwise.
bool runAndWait(const std::vector<std::string>& argv, bool searchPath);

// The argument list that runs command as the user's shell would ("sh -c"), with path handed over
// as one further argument ("$1") that the shell never interprets.
std::vector<std::string> shellCommandWithPath(const std::string& command, const std::string& path);

#endif  // WUMBIX_CLI_EXTERNAL_PROGRAM_H_
