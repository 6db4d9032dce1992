// The handlers that note an interrupt, hangup or terminate: while one runs, the other two wait.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli/interrupt.h"
#include "tests/support/pty_harness.h"

namespace {

// What the child finds wrong with a handler's mask: a bit per signal, 0 when all is as expected.
int maskFaults() {
  int faults = 0;
  int bit = 1;
  for (int handled : {SIGINT, SIGHUP, SIGTERM}) {
    struct sigaction action {};
    sigaction(handled, nullptr, &action);
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN) faults |= bit;
    for (int blocked : {SIGINT, SIGHUP, SIGTERM}) {
      if (sigismember(&action.sa_mask, blocked) != 1) faults |= bit;
    }
    bit <<= 1;
  }
  return faults;
}

TEST(InterruptMaskTest, EachHandlerBlocksTheOtherSignalsWhileItNotes) {
  if (!ptyAvailable()) GTEST_SKIP() << "no pseudo-terminals here";
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Handlers are installed only for a terminal, which the child's standard input now is.
    for (int handled : {SIGINT, SIGHUP, SIGTERM}) signal(handled, SIG_DFL);
    holdInterrupts();
    _exit(maskFaults());
  }
  int status = -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool ended = false;
  while (!(ended = waitpid(child, &status, WNOHANG) == child) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
  close(master);
  ASSERT_TRUE(WIFEXITED(status)) << "the child did not end in time";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "bits: 1 SIGINT, 2 SIGHUP, 4 SIGTERM";
}

}  // namespace
