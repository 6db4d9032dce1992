// The REPL: start-up, the read-dispatch loop and the end.
#ifndef WUMBIX_CLI_REPL_H_
#define WUMBIX_CLI_REPL_H_

#include <istream>

inline constexpr const char* HISTORY_PATH = "./.wumbix/history.txt";
inline constexpr const char* LINE_WORD_BREAKS = " \n\t.,-%!;:=*~^'\"/?<>|[](){}";

// Runs the REPL in the process's current directory; returns the exit status.
int runRepl();

// Runs the first command of commandRegistry that the line's first word names; nothing for a word
// that names none. A standard exception from a command is reported, never passed on.
void dispatchLine(std::istream& line);

#endif  // WUMBIX_CLI_REPL_H_
