#include "cli/interrupt.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace {

volatile sig_atomic_t interrupted = 0;
volatile sig_atomic_t ending = 0;
volatile sig_atomic_t continued = 0;
bool held = false;

void noteInterrupt(int) { interrupted = 1; }

void noteContinue(int) { continued = 1; }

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

// Continued by "bg", the program would write into the shell's lines; "fg" continues it again.
bool inForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Waits until fd has something to read (for standard input, std::cin's buffer counts); false
// when stop() holds first. The signals that stop or wake a wait are blocked until ppoll waits,
// so none can slip in between the test and the wait; one that is delivered as the mask is put
// back is seen by the last test. A stop needs no handler: the continue after it wakes the wait.
template <typename Stop>
bool waitReadable(int fd, Stop stop, const std::function<void()>& afterStop = {}) {
  sigset_t blocked, old;
  sigemptyset(&blocked);
  for (int signal : {SIGINT, SIGHUP, SIGTERM, SIGCONT}) sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &old);
  sigset_t waiting = old;
  for (int signal : {SIGINT, SIGHUP, SIGTERM, SIGCONT}) sigdelset(&waiting, signal);
  pollfd input{fd, POLLIN, 0};
  while (true) {
    if (afterStop && continued) {
      continued = 0;
      if (inForeground()) afterStop();
    }
    if (stop() || (fd == STDIN_FILENO && std::cin.rdbuf()->in_avail() > 0)) break;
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
  install(SIGCONT, noteContinue);
}

void clearInterrupt() { interrupted = 0; }

int endingSignal() { return ending; }

void forgetContinue() { continued = 0; }

bool waitForInputUnlessInterrupted(const std::function<void()>& afterStop) {
  if (!held) return true;
  auto cancelled = [] { return interrupted || ending; };
  bool input = waitReadable(STDIN_FILENO, cancelled, afterStop);
  clearInterrupt();
  return input;
}

bool waitForInputUnlessEnding(int fd, bool (*stopNow)(), const std::function<void()>& afterStop) {
  auto stop = [stopNow] { return ending || (stopNow && stopNow()); };
  return waitReadable(fd, stop, afterStop);
}
