// A child process of a test: the built wumbix started as a user's shell would start it, and a
// wait for its end that keeps to a deadline.
#ifndef WUMBIX_TESTS_SUPPORT_CHILD_PROCESS_H_
#define WUMBIX_TESTS_SUPPORT_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using Clock = std::chrono::steady_clock;

// The milliseconds left until deadline; 0 once it has passed.
int millisecondsLeft(Clock::time_point deadline);

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs argv[0] with argv in place of the process; exits with 127 when it can't.
[[noreturn]] void execProgram(std::vector<std::string> argv);

// The child's side of a start: gives the signals that a test runner may ignore or block their
// defaults, goes to dir and runs wumbix with args, TERM=xterm, INPUTRC=/dev/null, LANG=C.UTF-8,
// HOME=dir and no EDITOR, then the variables of environment set over those.
[[noreturn]] void execWumbix(const std::filesystem::path& dir, const std::vector<std::string>& args,
                             const Environment& environment = {});

// The child's side of a start, before the program is run: the signals' defaults, the directory
// and the environment that execWumbix describes.
void prepareChild(const std::filesystem::path& dir, const Environment& environment);

// What the shell that execJobShell starts shows when it waits for a command.
inline const std::string SHELL_PROMPT = "job-shell$ ";

// The child's side of a start of an interactive shell (sh -i), which runs wumbix as a job that
// the suspend key stops and "fg" continues: in dir, with the environment execWumbix gives and
// the prompt SHELL_PROMPT. It needs a terminal of its own to control.
[[noreturn]] void execJobShell(const std::filesystem::path& dir,
                               const Environment& environment = {});

// Owns a forked child until it has been reaped; one still running at the end is killed.
class ChildProcess {
 public:
  ChildProcess() = default;
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Takes other's child, after stopping its own.
  ChildProcess& operator=(ChildProcess&& other) noexcept;

  bool started() const { return pid_ > 0; }
  bool ended() const { return status_.has_value(); }
  // Kills the child, when it has not been reaped, and reaps it.
  void stop();
  // Sends the signal number while the child has not been reaped.
  void signal(int number) const;
  // Waits until the child has ended or deadline has passed. Between two looks at the child it
  // calls pump with the milliseconds it may block (at most 50), to read the child's output, so
  // that the child never blocks on a full pipe or terminal. The raw wait status, or none when
  // the deadline came first (the child then still runs).
  std::optional<int> waitUntil(Clock::time_point deadline, const std::function<void(int)>& pump);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

#endif  // WUMBIX_TESTS_SUPPORT_CHILD_PROCESS_H_
