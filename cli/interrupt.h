// Ctrl-C in a REPL on a terminal cancels, never destroys: while a command runs the interrupt is
// only noted (the command runs to its end), and a question it cancels answers with what changes
// nothing. Off a terminal SIGINT keeps its default and ends the process, as any filter's would.
#ifndef WUMBIX_CLI_INTERRUPT_H_
#define WUMBIX_CLI_INTERRUPT_H_

#include <optional>
#include <string>

// When standard input is a terminal, replaces SIGINT's default with a handler that notes it.
void holdInterrupts();

// Forgets a noted interrupt; the REPL calls it before each line it runs.
void clearInterrupt();

// Reads a question's answer line from std::cin; the end of input gives "". With interrupts held,
// Ctrl-C at the question (or one noted earlier during the same command) cancels it: a line end is
// printed so that the next output starts on a fresh line, and nullopt is returned.
std::optional<std::string> readAnswer();

#endif  // WUMBIX_CLI_INTERRUPT_H_
