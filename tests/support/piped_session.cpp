/*
 * Runs wumbix as a child with standard input, output and error each on its own pipe, and gathers
 * both outputs into strings as the test reads. The constructor forks and keeps only the parent's
 * ends. send writes input; expect and finish pull output through readSome, which polls both
 * outputs and closes each at its end. finish closes the input first so the program sees end of
 * input, then waits through ChildProcess::waitUntil while still reading.
 */
#include "tests/support/piped_session.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>

PipedSession::PipedSession(const std::filesystem::path& dir, const std::vector<std::string>& args,
                           const Environment& environment) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0) return;
  if (pipe(out) != 0) {
    for (int fd : in) close(fd);
    return;
  }
  if (pipe(err) != 0) {
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    return;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // Every copy of the original pipe ends is closed afterwards, because a stray write end held by
    // the child would keep the parent from ever reading end of file.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execWumbix(dir, args, environment);
  }
  // The parent drops the child's ends for the same reason: its own copy of out[1] or err[1] would
  // keep those pipes open after the program ends.
  for (int fd : {in[0], out[1], err[1]}) close(fd);
  if (pid < 0) {
    for (int fd : {in[1], out[0], err[0]}) close(fd);
    return;
  }
  child_ = ChildProcess(pid);
  in_ = in[1];
  outFd_ = out[0];
  errFd_ = err[0];
  // A program that ended early must fail the test, not kill it with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);
}

PipedSession::~PipedSession() {
  child_.stop();
  for (int fd : {in_, outFd_, errFd_}) {
    if (fd >= 0) close(fd);
  }
}

void PipedSession::send(const std::string& bytes) {
  std::size_t done = 0;
  while (in_ >= 0 && done < bytes.size()) {
    ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void PipedSession::readSome(int milliseconds) {
  pollfd fds[2];
  nfds_t count = 0;
  for (int fd : {outFd_, errFd_}) {
    if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  }
  if (count == 0 || poll(fds, count, milliseconds) <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    // A reference to the member, so closing it at end of output marks that stream done for every
    // later poll.
    int& fd = fds[i].fd == outFd_ ? outFd_ : errFd_;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      (&fd == &outFd_ ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // A read of 0 is end of output; any error other than EINTR also ends that stream.
      close(fd);
      fd = -1;
    }
  }
}

bool PipedSession::expect(const std::string& marker, Timeout timeout) {
  auto deadline = Clock::now() + timeout;
  while (true) {
    // Searching from matched_ never matches consumed output again: in "ab ab", the marker "ab"
    // matches at 0, then at 3.
    std::size_t at = out_.find(marker, matched_);
    if (at != std::string::npos) {
      matched_ = at + marker.size();
      return true;
    }
    int left = millisecondsLeft(deadline);
    // With standard output ended, the marker can no longer come.
    if (left == 0 || outFd_ < 0) return false;
    readSome(left);
  }
}

int PipedSession::finish(Timeout timeout) {
  if (in_ >= 0) {
    close(in_);
    in_ = -1;
  }
  auto deadline = Clock::now() + timeout;
  std::optional<int> status = child_.waitUntil(deadline, [this](int ms) { readSome(ms); });
  // The program has ended, so its ends of the outputs are closed: what is left reads at once.
  while (status && (outFd_ >= 0 || errFd_ >= 0) && millisecondsLeft(deadline) > 0) {
    readSome(millisecondsLeft(deadline));
  }
  // On a timeout the still running child is killed and reaped here.
  if (!status) child_.stop();
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}
