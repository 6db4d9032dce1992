#include "cli/external_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace {

// Ignores SIGINT and SIGQUIT for as long as it lives, as system() does, so that a Ctrl-C meant
// for the program started never ends the REPL.
class IgnoredInterrupts {
 public:
  IgnoredInterrupts() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt_);
    sigaction(SIGQUIT, &ignore, &oldQuit_);
  }
  ~IgnoredInterrupts() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGQUIT, &oldQuit_, nullptr);
  }
  IgnoredInterrupts(const IgnoredInterrupts&) = delete;
  IgnoredInterrupts& operator=(const IgnoredInterrupts&) = delete;

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
};

}  // namespace

bool runAndWait(const std::vector<std::string>& argv, bool searchPath) {
  if (argv.empty()) return false;
  std::vector<std::string> copies(argv);
  std::vector<char*> args;
  for (auto& a : copies) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGPIPE);
  // Ignored by the REPL for its own writes only; the program started dies of a limit as usual.
  sigaddset(&defaults, SIGXFSZ);
  sigset_t unblocked;
  sigemptyset(&unblocked);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &unblocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  IgnoredInterrupts ignored;
  pid_t pid = 0;
  int error = searchPath ? posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ)
                         : posix_spawn(&pid, args[0], nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return false;
  int status = 0;
  pid_t ended = -1;
  while ((ended = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  return ended == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> shellCommandWithPath(const std::string& command, const std::string& path) {
  return {"/bin/sh", "-c", command + " \"$1\"", "sh", path};
}
