// Ctrl-C in a REPL on a terminal cancels, never destroys: while a command runs the interrupt is
// only noted (the command runs to its end), and a question it cancels answers with what changes
// nothing. A hangup or terminate is noted the same way and stays noted, so that the REPL can end
// the session as quit's default answer does once the command is over. Off a terminal all three
// keep their defaults and end the process, as any filter's would.
#ifndef WUMBIX_CLI_INTERRUPT_H_
#define WUMBIX_CLI_INTERRUPT_H_

#include <functional>

// When standard input is a terminal, replaces the defaults of SIGINT, SIGHUP and SIGTERM with
// handlers that note them, and notes SIGCONT, the continue after a stop. Once SIGHUP or SIGTERM
// is noted, SIGPIPE is ignored: the output's reader may be gone with the terminal, and the
// session must still be saved.
void holdInterrupts();

// Forgets a noted interrupt; the REPL calls it before each line it runs.
void clearInterrupt();

// The number of the first hangup or terminate signal noted; 0 when none was.
int endingSignal();

// Forgets that the program was continued after a stop, where what waits is shown anew anyway: a
// question about to be asked, a line just shown again.
void forgetContinue();

// Waits until standard input has something to read. With interrupts held, false (the interrupt
// forgotten) when Ctrl-C comes first or came earlier during the same command, and false when a
// hangup or terminate comes first or came at all; a question that gets false is cancelled. Each
// time the program is continued in the foreground after a stop (since forgetContinue), afterStop,
// when given, is called before the wait goes on, to show again what waits.
bool waitForInputUnlessInterrupted(const std::function<void()>& afterStop = {});

// Waits until fd has something to read (for standard input, std::cin's buffer counts too);
// false when a hangup or terminate comes first or came earlier. stopNow, when given, is asked
// before the wait and after each signal that breaks it; the wait ends when it says so. afterStop
// is called as for waitForInputUnlessInterrupted.
bool waitForInputUnlessEnding(int fd, bool (*stopNow)() = nullptr,
                              const std::function<void()>& afterStop = {});

#endif  // WUMBIX_CLI_INTERRUPT_H_
