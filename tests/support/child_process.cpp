#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <utility>

#include "tests/support/binary_runner.h"

int millisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

void execWumbix(const std::filesystem::path& dir, const std::vector<std::string>& args,
                const Environment& environment) {
  prepareChild(dir, environment);
  std::vector<std::string> argv{wumbixBinary()};
  argv.insert(argv.end(), args.begin(), args.end());
  execProgram(std::move(argv));
}

void execJobShell(const std::filesystem::path& dir, const Environment& environment) {
  prepareChild(dir, environment);
  // Read by an interactive sh before its first prompt; nothing of the machine's may run.
  unsetenv("ENV");
  setenv("PS1", SHELL_PROMPT.c_str(), 1);
  execProgram({"/bin/sh", "-i"});
}

void prepareChild(const std::filesystem::path& dir, const Environment& environment) {
  if (chdir(dir.c_str()) != 0) _exit(127);
  // A test runner started in the background ignores SIGINT; the program must see the signals as
  // a user's shell would give them.
  for (int number : {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE, SIGHUP, SIGTERM, SIGXFSZ})
    ::signal(number, SIG_DFL);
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
}

void execProgram(std::vector<std::string> argv) {
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  execv(pointers[0], pointers.data());
  _exit(127);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  if (this == &other) return *this;
  stop();
  pid_ = std::exchange(other.pid_, -1);
  status_ = std::exchange(other.status_, std::nullopt);
  return *this;
}

void ChildProcess::stop() {
  if (!started() || ended()) return;
  kill(pid_, SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  status_ = status;
}

void ChildProcess::signal(int number) const {
  if (started() && !ended()) kill(pid_, number);
}

std::optional<int> ChildProcess::waitUntil(Clock::time_point deadline,
                                           const std::function<void(int)>& pump) {
  if (!started()) return std::nullopt;
  while (!ended()) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = status;
      break;
    }
    int left = millisecondsLeft(deadline);
    if (left == 0) return std::nullopt;
    // A pump with nothing left to read returns at once; the pause keeps the loop from spinning
    // while the child finishes.
    Clock::time_point before = Clock::now();
    pump(std::min(left, 50));
    if (Clock::now() - before < std::chrono::milliseconds(1)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return status_;
}
