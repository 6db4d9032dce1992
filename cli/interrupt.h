// Ctrl-C in a REPL on a terminal cancels, never destroys: while a command runs the interrupt is
// only noted (the command runs to its end), and a question it cancels answers with what changes
// nothing. Off a terminal SIGINT keeps its default and ends the process, as any filter's would.
#ifndef WUMBIX_CLI_INTERRUPT_H_
#define WUMBIX_CLI_INTERRUPT_H_

// When standard input is a terminal, replaces SIGINT's default with a handler that notes it.
void holdInterrupts();

// Forgets a noted interrupt; the REPL calls it before each line it runs.
void clearInterrupt();

// Waits until standard input has something to read. With interrupts held, false (the interrupt
// forgotten) when Ctrl-C comes first or came earlier during the same command; a question that
// gets false is cancelled.
bool waitForInputUnlessInterrupted();

#endif  // WUMBIX_CLI_INTERRUPT_H_
