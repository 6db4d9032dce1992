#include "tests/support/pty_harness.h"

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "tests/support/binary_runner.h"
#include "tests/support/shell_quoted.h"

bool ptyAvailable() { return access("/dev/ptmx", R_OK | W_OK) == 0; }

PtySession::PtySession(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const Environment& environment) {
  start([&] { execWumbix(dir, args, environment); });
}

PtySession::PtySession(const std::function<int()>& body) {
  start([&body] {
    setenv("TERM", "xterm", 1);
    setenv("INPUTRC", "/dev/null", 1);
    _exit(body());
  });
}

void PtySession::start(const std::function<void()>& inChild) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid == 0) {
    inChild();
    _exit(127);
  }
  if (pid < 0) master_ = -1;
  if (pid > 0) child_ = ChildProcess(pid);
}

PtySession::~PtySession() {
  // Killed before its terminal closes: a hangup would make the program save as it ends.
  child_.stop();
  if (master_ >= 0) close(master_);
}

void PtySession::send(const std::string& bytes) {
  if (master_ < 0) return;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

bool PtySession::readSome(Timeout timeout) {
  if (master_ < 0) return false;
  pollfd fd{master_, POLLIN, 0};
  int ready = poll(&fd, 1, static_cast<int>(timeout.count()));
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  char buffer[4096];
  ssize_t n = read(master_, buffer, sizeof buffer);
  if (n < 0 && errno == EINTR) return true;
  // Once the program has ended, reading the master fails with EIO: the end of its output.
  if (n <= 0) {
    close(master_);
    master_ = -1;
    return false;
  }
  output_.append(buffer, static_cast<std::size_t>(n));
  return true;
}

bool PtySession::expect(const std::string& marker, Timeout timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    std::size_t at = output_.find(marker, matched_);
    if (at != std::string::npos) {
      matched_ = at + marker.size();
      return true;
    }
    int left = millisecondsLeft(deadline);
    if (left == 0 || !readSome(Timeout(left))) return false;
  }
}

std::optional<termios> PtySession::terminalModes() const {
  // On the controlling side of the pair this reads the settings of the program's side.
  termios modes{};
  if (master_ < 0 || tcgetattr(master_, &modes) != 0) return std::nullopt;
  return modes;
}

void PtySession::drain() {
  while (master_ >= 0) {
    std::size_t before = output_.size();
    if (!readSome(Timeout(0)) || output_.size() == before) return;
  }
}

void PtySession::signal(int number) { child_.signal(number); }

void PtySession::hangUp() {
  if (master_ < 0) return;
  close(master_);
  master_ = -1;
}

int PtySession::wait(Timeout timeout) {
  // Reading on while waiting: a program writing a lot must never block on a full terminal.
  std::optional<int> status = child_.waitUntil(
      Clock::now() + timeout, [this](int milliseconds) { readSome(Timeout(milliseconds)); });
  if (!status) return -1;
  drain();
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::function<int()> jobShell(const std::filesystem::path& dir, const Environment& environment) {
  return [dir, environment]() -> int { execJobShell(dir, environment); };
}

bool startJob(PtySession& shell) {
  if (!shell.expect(SHELL_PROMPT)) return false;
  shell.send(shellQuoted(wumbixBinary()) + "\r");
  return true;
}

bool suspendJob(PtySession& shell) {
  shell.send(CTRL_Z);
  return shell.expect("Stopped") && shell.expect(SHELL_PROMPT);
}

bool resumeJob(PtySession& shell) {
  shell.send("fg\r");
  // The shell names the job by its command line, quoted in its own way.
  return shell.expect("fg\r\n") && shell.expect("\r\n");
}
