// Runs the built wumbix binary, or code of the test itself, in a pseudo-terminal of 80x24, for
// tests of terminal behaviour.
#ifndef WUMBIX_TESTS_SUPPORT_PTY_HARNESS_H_
#define WUMBIX_TESTS_SUPPORT_PTY_HARNESS_H_

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_process.h"

// The REPL's prompt as a terminal shows it, and the keys that end or cancel what is typed.
inline const std::string PROMPT = "\x1b[38;2;100;100;100m<wumbix> \x1b[0m";
inline const std::string CTRL_C = "\x03";
inline const std::string CTRL_D = "\x04";
inline const std::string CTRL_Z = "\x1a";

// True when the system can make pseudo-terminals; tests skip themselves otherwise.
bool ptyAvailable();

class PtySession {
 public:
  using Timeout = std::chrono::milliseconds;
  static constexpr Timeout DEFAULT_TIMEOUT = std::chrono::seconds(10);

  using Environment = ::Environment;

  // Starts wumbix with args in dir, with TERM=xterm, INPUTRC=/dev/null, LANG=C.UTF-8 and HOME=dir,
  // then the variables of environment set over those.
  explicit PtySession(const std::filesystem::path& dir, const std::vector<std::string>& args = {},
                      const Environment& environment = {});
  // Runs body in a child process of the test instead, with TERM=xterm and INPUTRC=/dev/null; the
  // child ends with the status body returns, without returning to the test's code.
  explicit PtySession(const std::function<int()>& body);
  // Kills the program if it still runs.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  bool started() const { return child_.started(); }
  // Writes bytes as typed keys (one write, so one key sequence arrives whole).
  void send(const std::string& bytes);
  // Reads until marker appears after the previous match; true when it did within the timeout.
  // A match moves the search start past the marker.
  bool expect(const std::string& marker, Timeout timeout = DEFAULT_TIMEOUT);
  // Reads what is available without waiting.
  void drain();
  // Sends the program the signal number.
  void signal(int number);
  // Closes the terminal's controlling side, as a closed terminal window or a dropped connection
  // does: the program gets SIGHUP, and its output from then on is lost.
  void hangUp();
  // Waits for the program to end, reading its output; its exit status, or -1 when it was killed
  // by a signal or did not end in time.
  int wait(Timeout timeout = DEFAULT_TIMEOUT);

  // The terminal's current settings as the program left them; none once the program has ended.
  std::optional<termios> terminalModes() const;

  // Everything the program wrote so far, and what follows the last match.
  const std::string& output() const { return output_; }
  std::string unmatched() const { return output_.substr(matched_); }

 private:
  // Forks a child on a new terminal of 80x24 and runs inChild there, which must not return.
  void start(const std::function<void()>& inChild);
  // Reads once, waiting at most timeout; false at the end of output.
  bool readSome(Timeout timeout);

  ChildProcess child_;
  int master_ = -1;
  std::string output_;
  std::size_t matched_ = 0;
};

// A shell with job control (see execJobShell), for PtySession's constructor that runs a body.
std::function<int()> jobShell(const std::filesystem::path& dir,
                              const Environment& environment = {});

// Types the command that starts wumbix at the job shell's prompt; false when no prompt came.
bool startJob(PtySession& shell);
// Ctrl-Z: true when the shell reported its job stopped and waits for a command again.
bool suspendJob(PtySession& shell);
// "fg": true when the shell named the job it continues; what the job writes follows.
bool resumeJob(PtySession& shell);

#endif  // WUMBIX_TESTS_SUPPORT_PTY_HARNESS_H_
