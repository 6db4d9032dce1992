// Runs the built wumbix with its standard streams on pipes, for a test that writes its input in
// steps and changes the tree between them, as another program would while wumbix waits.
#ifndef WUMBIX_TESTS_SUPPORT_PIPED_SESSION_H_
#define WUMBIX_TESTS_SUPPORT_PIPED_SESSION_H_

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

class PipedSession {
 public:
  using Timeout = std::chrono::milliseconds;
  static constexpr Timeout DEFAULT_TIMEOUT = std::chrono::seconds(30);

  // Starts wumbix with args in dir, in the environment execWumbix gives it with environment's
  // variables set over it.
  explicit PipedSession(const std::filesystem::path& dir,
                        const std::vector<std::string>& args = {},
                        const Environment& environment = {});
  // Kills the program if it still runs.
  ~PipedSession();
  PipedSession(const PipedSession&) = delete;
  PipedSession& operator=(const PipedSession&) = delete;

  bool started() const { return child_.started(); }
  // Writes bytes to the program's standard input.
  void send(const std::string& bytes);
  // Reads until marker appears on standard output after the previous match; true when it did
  // within the timeout. A match moves the search start past the marker.
  bool expect(const std::string& marker, Timeout timeout = DEFAULT_TIMEOUT);
  // Ends the input, reads the rest of both outputs and waits for the program to end; its exit
  // status, or -1 when it was killed by a signal or did not end in time.
  int finish(Timeout timeout = DEFAULT_TIMEOUT);

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Reads once from whichever output has something, waiting at most milliseconds.
  void readSome(int milliseconds);

  ChildProcess child_;
  int in_ = -1, outFd_ = -1, errFd_ = -1;
  std::string out_, err_;
  std::size_t matched_ = 0;
};

#endif  // WUMBIX_TESTS_SUPPORT_PIPED_SESSION_H_
