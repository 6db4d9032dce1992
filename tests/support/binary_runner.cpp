/*
 * Runs the built program as a child process in a given directory, feeding it standard input and
 * collecting its standard output, standard error and exit status. Runs can optionally cap the size
 * of files the child may write, run extra setup in the child, or drop to a fixed unprivileged id
 * through setpriv when the tests run as root. runUnprivileged instead forks, drops to that id
 * itself, runs a function, and returns the text the function produced through a pipe. Every wait
 * is bounded by a sixty-second deadline, after which the child's stop is called.
 */
#include "tests/support/binary_runner.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

#include "tests/support/child_process.h"

std::string wumbixBinary() { return WUMBIX_BINARY; }

namespace {

constexpr const char* SETPRIV = "/usr/bin/setpriv";
constexpr uid_t UNPRIVILEGED_ID = 65534;
constexpr std::chrono::seconds RUN_TIMEOUT{60};

void closeBoth(int fds[2]) {
  close(fds[0]);
  close(fds[1]);
}

RunResult runProgram(const std::filesystem::path& dir, const std::vector<std::string>& launcher,
                     const std::vector<std::string>& args, const std::string& input,
                     const std::function<void()>& prepare = {});

}  // namespace

RunResult runWumbix(const std::filesystem::path& dir, const std::vector<std::string>& args,
                    const std::string& input, std::size_t fileSizeLimit) {
  // A limit of zero means the child runs with no file-size limit.
  if (fileSizeLimit == 0) return runProgram(dir, {}, args, input);
  return runProgram(dir, {}, args, input, [fileSizeLimit] {
    // Sets both the soft and the hard limit, so the child cannot raise it again. This runs in the
    // child after its chdir and before exec.
    rlimit limit{fileSizeLimit, fileSizeLimit};
    setrlimit(RLIMIT_FSIZE, &limit);
    // As a shell leaves it: that a long write fails instead of killing is the program's doing.
    signal(SIGXFSZ, SIG_DFL);
  });
}

RunResult runWumbixPrepared(const std::filesystem::path& dir, const std::vector<std::string>& args,
                            const std::string& input, const std::function<void()>& prepare) {
  return runProgram(dir, {}, args, input, prepare);
}

// As root, dropping privileges needs setpriv to be executable; any other user already runs without
// root.
bool canRunUnprivileged() { return geteuid() != 0 || access(SETPRIV, X_OK) == 0; }

void handOverToUnprivileged(const std::filesystem::path& dir) {
  if (geteuid() != 0) return;
  // Changes the owner of the directory and of everything below it, so the dropped child can write
  // there. lchown changes links themselves, and the iterator does not descend through directory
  // links.
  lchown(dir.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    lchown(entry.path().c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID);
  }
}

RunResult runWumbixUnprivileged(const std::filesystem::path& dir,
                                const std::vector<std::string>& args, const std::string& input) {
  if (geteuid() != 0) return runProgram(dir, {}, args, input);
  const std::string id = std::to_string(UNPRIVILEGED_ID);
  // setpriv sets the real and effective user and group ids and clears supplementary groups, then
  // runs the program and its arguments that runProgram appends after it.
  return runProgram(dir, {SETPRIV, "--reuid=" + id, "--regid=" + id, "--clear-groups"}, args,
                    input);
}

std::string runUnprivileged(const std::function<std::string()>& body) {
  int result[2];
  if (pipe(result) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(result[0]);
    std::string text = "could not become user " + std::to_string(UNPRIVILEGED_ID);
    // Groups are dropped before the user id, because once setresuid gives up root the process can
    // no longer change its groups. A failed drop sends back the error text instead of running the
    // body.
    if (geteuid() != 0 || (setgroups(0, nullptr) == 0 &&
                           setresgid(UNPRIVILEGED_ID, UNPRIVILEGED_ID, UNPRIVILEGED_ID) == 0 &&
                           setresuid(UNPRIVILEGED_ID, UNPRIVILEGED_ID, UNPRIVILEGED_ID) == 0)) {
      text = body();
    }
    for (std::size_t done = 0; done < text.size();) {
      ssize_t n = write(result[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // _exit skips the exit handlers and stdio buffers copied from the parent, so nothing is
    // flushed or run twice.
    _exit(0);
  }
  close(result[1]);
  ChildProcess child(pid);
  auto deadline = Clock::now() + RUN_TIMEOUT;
  std::string text;
  bool open = true;
  // One read, waiting at most milliseconds; what the child wrote may exceed the pipe's buffer.
  auto readSome = [&](int milliseconds) {
    pollfd ready{result[0], POLLIN, 0};
    if (!open || poll(&ready, 1, milliseconds) <= 0) return;
    char buffer[4096];
    ssize_t n = read(result[0], buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    if (n == 0 || (n < 0 && errno != EINTR)) open = false;
  };
  std::optional<int> status = child.waitUntil(deadline, readSome);
  // The child has ended, so its end of the pipe is closed: the rest reads without waiting.
  while (status && open) readSome(0);
  close(result[0]);
  // A timeout or a non-zero exit returns a message in place of the text, with whatever was read
  // appended.
  if (!status) return "the unprivileged child did not end in time: " + text;
  if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
    return "the unprivileged child died: " + text;
  }
  return text;
}

namespace {

RunResult runProgram(const std::filesystem::path& dir, const std::vector<std::string>& launcher,
                     const std::vector<std::string>& args, const std::string& input,
                     const std::function<void()>& prepare) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // After duplicating the pipes onto descriptors 0 to 2, the child closes the originals, so each
    // pipe end stays open only where it is used.
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    closeBoth(in);
    closeBoth(out);
    closeBoth(err);
    // Exit status 127 marks a failed change of directory, before anything is executed.
    if (chdir(dir.c_str()) != 0) _exit(127);
    // HOME points at the run directory and EDITOR is removed, so the program does not read the
    // caller's settings.
    setenv("HOME", dir.c_str(), 1);
    unsetenv("EDITOR");
    if (prepare) prepare();
    std::vector<std::string> argv(launcher);
    argv.push_back(wumbixBinary());
    argv.insert(argv.end(), args.begin(), args.end());
    execProgram(std::move(argv));
  }
  ChildProcess child(pid);
  // The parent closes the child's ends of the pipes, so each read reports end-of-file once the
  // child closes its own.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // With SIGPIPE ignored, writing to a child that has stopped reading fails with an error instead
  // of killing the test process.
  signal(SIGPIPE, SIG_IGN);

  RunResult result;
  std::size_t written = 0;
  int inFd = in[1];
  // Empty input closes standard input at once, so the child reads end-of-file; otherwise writes
  // are non-blocking, so a full pipe cannot stall the loop.
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  } else {
    fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  int outFd = out[0], errFd = err[0];
  auto deadline = Clock::now() + RUN_TIMEOUT;
  char buffer[65536];
  while (outFd >= 0 || errFd >= 0) {
    if (Clock::now() > deadline) {
      child.stop();
      break;
    }
    pollfd fds[3];
    int n = 0;
    if (outFd >= 0) fds[n++] = {outFd, POLLIN, 0};
    if (errFd >= 0) fds[n++] = {errFd, POLLIN, 0};
    if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
    // Polls with a one-second timeout, so the deadline is checked again even while the child stays
    // silent.
    if (poll(fds, n, 1000) <= 0) continue;
    for (int i = 0; i < n; ++i) {
      if (!fds[i].revents) continue;
      int fd = fds[i].fd;
      if (fd == inFd) {
        ssize_t w = write(inFd, input.data() + written, input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // Standard input is closed once all the input is written or a write fails, which signals
        // end-of-file to the child.
        if (w < 0 || written == input.size()) {
          close(inFd);
          inFd = -1;
        }
        continue;
      }
      ssize_t r = read(fd, buffer, sizeof buffer);
      // End-of-file or a read error closes that stream; the loop ends when both output streams are
      // closed.
      if (r <= 0) {
        close(fd);
        (fd == outFd ? outFd : errFd) = -1;
      } else {
        (fd == outFd ? result.out : result.err).append(buffer, static_cast<std::size_t>(r));
      }
    }
  }
  if (inFd >= 0) close(inFd);
  if (outFd >= 0) close(outFd);
  if (errFd >= 0) close(errFd);
  // A program that closed its output may still be running: the same deadline holds.
  std::optional<int> status = child.waitUntil(deadline, [](int) {});
  if (!status) child.stop();
  // A child killed by a signal, or one that did not end before the deadline, reports -1.
  result.status = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  return result;
}

}  // namespace
