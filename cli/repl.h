// The REPL: start-up, the read-dispatch loop and the end.
#ifndef WUMBIX_CLI_REPL_H_
#define WUMBIX_CLI_REPL_H_

#include <istream>

#include "core/types.h"

inline constexpr const char* HISTORY_PATH = "./.wumbix/history.txt";
inline constexpr const char* LINE_WORD_BREAKS = " \n\t.,-%!;:=*~^'\"/?<>|[](){}";

// Runs the REPL in the process's current directory; returns the exit status.
int runRepl();

// Runs the first command of commandRegistry that the line's first word names and returns its code
// (OK when no command matches), so that the loop can tell whether quit succeeded. A standard
// exception from a command is reported as "Error: " and its message, never passed on.
ResultCode dispatchLine(std::istream& line);

#endif  // WUMBIX_CLI_REPL_H_
