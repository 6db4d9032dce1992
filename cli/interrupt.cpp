#include "cli/interrupt.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace {

volatile sig_atomic_t interrupted = 0;
volatile sig_atomic_t ending = 0;
bool held = false;

void noteInterrupt(int) { interrupted = 1; }

void noteEnding(int signal) {
  if (ending == 0) ending = signal;
  // Whoever read the output may have gone with the terminal; the save must not die writing to it.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool ignored(int signal) {
  struct sigaction action {};
  return sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

bool install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  // One signal's noting is never cut short by another's.
  sigemptyset(&action.sa_mask);
  for (int blocked : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&action.sa_mask, blocked);
  // Restarted calls keep output and reads whole; the waits for input use ppoll instead.
  action.sa_flags = SA_RESTART;
  return sigaction(signal, &action, nullptr) == 0;
}

// Waits until fd has something to read (for standard input, std::cin's buffer counts); false
// when stop() holds first. The signals that stop a wait are blocked until ppoll waits, so none
// can slip in between the test and the wait; one that is delivered as the mask is put back is
// seen by the last test.
template <typename Stop>
bool waitReadable(int fd, Stop stop) {
  sigset_t blocked, old;
  sigemptyset(&blocked);
  for (int signal : {SIGINT, SIGHUP, SIGTERM}) sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &old);
  sigset_t waiting = old;
  for (int signal : {SIGINT, SIGHUP, SIGTERM}) sigdelset(&waiting, signal);
  pollfd input{fd, POLLIN, 0};
  while (!stop() && !(fd == STDIN_FILENO && std::cin.rdbuf()->in_avail() > 0)) {
    if (ppoll(&input, 1, nullptr, &waiting) >= 0) break;
    if (errno != EINTR) break;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return !stop();
}

}  // namespace

void holdInterrupts() {
  if (!isatty(STDIN_FILENO)) return;
  held = install(SIGINT, noteInterrupt);
  // A caller that had the program ignore a hangup or terminate keeps it ignored.
  for (int signal : {SIGHUP, SIGTERM}) {
    if (!ignored(signal)) install(signal, noteEnding);
  }
}

void clearInterrupt() { interrupted = 0; }

int endingSignal() { return ending; }

bool waitForInputUnlessInterrupted() {
  if (!held) return true;
  bool input = waitReadable(STDIN_FILENO, [] { return interrupted || ending; });
  clearInterrupt();
  return input;
}

bool waitForInputUnlessEnding(int fd, bool (*stopNow)()) {
  return waitReadable(fd, [stopNow] { return ending || (stopNow && stopNow()); });
}
