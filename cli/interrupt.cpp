#include "cli/interrupt.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace {

volatile sig_atomic_t interrupted = 0;
bool held = false;

void noteInterrupt(int) { interrupted = 1; }

// Waits until standard input has a line to read; false when an interrupt comes first. SIGINT is
// blocked until ppoll waits, so an interrupt can't slip in between the test and the wait.
bool waitForAnswer() {
  sigset_t blocked, old;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigprocmask(SIG_BLOCK, &blocked, &old);
  sigset_t waiting = old;
  sigdelset(&waiting, SIGINT);
  pollfd input{STDIN_FILENO, POLLIN, 0};
  while (!interrupted && std::cin.rdbuf()->in_avail() <= 0) {
    if (ppoll(&input, 1, nullptr, &waiting) >= 0) break;
    if (errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return !interrupted;
}

}  // namespace

void holdInterrupts() {
  if (!isatty(STDIN_FILENO)) return;
  struct sigaction action {};
  action.sa_handler = noteInterrupt;
  sigemptyset(&action.sa_mask);
  // Restarted calls keep output and reads whole; the questions wait with ppoll instead.
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGINT, &action, nullptr) == 0) held = true;
}

void clearInterrupt() { interrupted = 0; }

bool waitForInputUnlessInterrupted() {
  if (!held) return true;
  bool input = waitForAnswer();
  clearInterrupt();
  return input;
}
