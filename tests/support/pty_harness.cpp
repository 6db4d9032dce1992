#include "tests/support/pty_harness.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "tests/support/binary_runner.h"

namespace {

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

[[noreturn]] void execInChild(const std::filesystem::path& dir, std::vector<std::string>& argv,
                              const PtySession::Environment& environment) {
  if (chdir(dir.c_str()) != 0) _exit(127);
  // A test runner started in the background ignores SIGINT; the program must see the keys'
  // signals as a user's shell would give them.
  for (int number : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGTERM, SIGXFSZ})
    signal(number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  setenv("TERM", "xterm", 1);
  // Keys must mean the same on every machine: no system or user key bindings.
  setenv("INPUTRC", "/dev/null", 1);
  setenv("LANG", "C.UTF-8", 1);
  setenv("HOME", dir.c_str(), 1);
  for (const char* name : {"LC_ALL", "LC_CTYPE", "COLUMNS", "LINES", "EDITOR"}) unsetenv(name);
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  execv(pointers[0], pointers.data());
  _exit(127);
}

}  // namespace

bool ptyAvailable() { return access("/dev/ptmx", R_OK | W_OK) == 0; }

PtySession::PtySession(const std::filesystem::path& dir, const std::vector<std::string>& args,
                       const Environment& environment) {
  std::vector<std::string> argv{wumbixBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
  if (pid == 0) execInChild(dir, argv, environment);
  if (pid < 0) master_ = -1;
  pid_ = pid;
}

PtySession::~PtySession() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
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
    int left = remainingMs(deadline);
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

void PtySession::signal(int number) {
  if (pid_ > 0 && !exited_) kill(pid_, number);
}

void PtySession::hangUp() {
  if (master_ < 0) return;
  close(master_);
  master_ = -1;
}

int PtySession::wait(Timeout timeout) {
  if (pid_ <= 0) return -1;
  auto deadline = Clock::now() + timeout;
  while (!exited_) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    int left = remainingMs(deadline);
    if (left == 0) return -1;
    // Keep reading so that a program writing a lot never blocks on a full terminal.
    readSome(Timeout(std::min(left, 50)));
    if (master_ < 0) usleep(1000);
  }
  drain();
  return status_;
}
