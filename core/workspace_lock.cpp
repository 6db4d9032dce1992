#include "core/workspace_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "core/atomic_write.h"
#include "core/reasons.h"
#include "core/regular_file.h"
#include "core/types.h"

namespace fs = std::filesystem;

namespace {

// O_NONBLOCK: a FIFO in the lock file's place must not hold the start up in its open.
constexpr int OPEN_FLAGS = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Why an entry of this mode can't be a lock file; no error for a regular file.
std::error_code kindError(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISLNK(mode)) return reasonCode(Reason::IS_A_SYMBOLIC_LINK);
  if (S_ISDIR(mode)) return std::make_error_code(std::errc::is_a_directory);
  return notRegularFileError();
}

// The process holding a flock on the file open at fd, as the kernel lists it in /proc/locks; 0
// when it can't be told (no /proc, or a holder the kernel shows as 0 from this pid namespace).
pid_t flockHolder(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return 0;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's line has "->" after the number.
    std::istringstream fields(line);
    std::string number, kind, advisory, mode, file;
    long pid = 0;
    if (!(fields >> number >> kind >> advisory >> mode >> pid >> file) || kind != "FLOCK") continue;
    unsigned devMajor = 0, devMinor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &devMajor, &devMinor, &inode) != 3) continue;
    if (devMajor == major(status.st_dev) && devMinor == minor(status.st_dev) &&
        inode == status.st_ino) {
      return static_cast<pid_t>(pid);
    }
  }
  return 0;
}

// Whether this user may make entries in the state directory that holds path: it is a directory,
// its modes let this user write and search it, and its file system is not mounted read-only.
bool canWriteState(const fs::path& path) {
  struct stat status;
  const fs::path stateDir = path.parent_path();
  return ::stat(stateDir.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
         ::faccessat(AT_FDCWD, stateDir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// Opens the lock file at path, making it when it is missing; a file this user can't write is
// opened for reading, which flock takes as well. -1 with *refusal set when the entry is of another
// kind, or when it can't be opened or made in a state directory this user can write; with
// *failure set when it can't be opened or made in one this user can't write.
int openLockFile(const fs::path& path, std::error_code* refusal, std::error_code* failure) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | OPEN_FLAGS, 0666);
  if (fd < 0) {
    // Where this user can write the state (a full disk, no inode or descriptor left), going on
    // unlocked could lose another's save; only state nobody here can save to goes on without.
    std::error_code error = lastError();
    struct stat status;
    if (::lstat(path.c_str(), &status) == 0) {
      if ((*refusal = kindError(status.st_mode))) return -1;
      fd = ::open(path.c_str(), O_RDONLY | OPEN_FLAGS);
      if (fd < 0) error = lastError();
    }
    if (fd < 0) {
      *(canWriteState(path) ? refusal : failure) = error;
      return -1;
    }
  }
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    *failure = lastError();
  } else {
    *refusal = kindError(status.st_mode);
  }
  if (*refusal || *failure) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

WorkspaceLock::WorkspaceLock(State state, int fd, std::error_code reason, pid_t holder)
    : state_(state), everHeld_(state == State::HELD), fd_(fd), reason_(reason), holder_(holder) {}

WorkspaceLock::~WorkspaceLock() {
  if (fd_ >= 0) ::close(fd_);
}

WorkspaceLock::WorkspaceLock(WorkspaceLock&& other) noexcept
    : state_(other.state_),
      everHeld_(std::exchange(other.everHeld_, false)),
      fd_(std::exchange(other.fd_, -1)),
      reason_(other.reason_),
      holder_(other.holder_) {
  other.state_ = State::UNAVAILABLE;
}

WorkspaceLock& WorkspaceLock::operator=(WorkspaceLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    state_ = std::exchange(other.state_, State::UNAVAILABLE);
    everHeld_ = std::exchange(other.everHeld_, false);
    fd_ = std::exchange(other.fd_, -1);
    reason_ = other.reason_;
    holder_ = other.holder_;
  }
  return *this;
}

WorkspaceLock lockWorkspace(const fs::path& dir) {
  using State = WorkspaceLock::State;
  std::error_code refusal, failure;
  int fd = openLockFile(dir / LOCK_PATH, &refusal, &failure);
  if (refusal) return WorkspaceLock(State::REFUSED, -1, refusal, 0);
  if (fd < 0) return WorkspaceLock(State::UNAVAILABLE, -1, failure, 0);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    State state = errno == EWOULDBLOCK ? State::IN_USE : State::UNAVAILABLE;
    std::error_code error = lastError();
    pid_t holder = state == State::IN_USE ? flockHolder(fd) : 0;
    ::close(fd);
    return WorkspaceLock(state, -1, error, holder);
  }
  return WorkspaceLock(State::HELD, fd, {}, 0);
}

bool WorkspaceLock::locks(const fs::path& path) const {
  struct stat held, there;
  return fd_ >= 0 && ::fstat(fd_, &held) == 0 && ::lstat(path.c_str(), &there) == 0 &&
         held.st_dev == there.st_dev && held.st_ino == there.st_ino;
}

bool WorkspaceLock::keep(const fs::path& dir) {
  if (!everHeld_) return true;
  if (locks(dir / LOCK_PATH)) {
    state_ = State::HELD;
    reason_.clear();
    holder_ = 0;
    return true;
  }
  WorkspaceLock anew = lockWorkspace(dir);
  if (anew.state_ == State::HELD) {
    *this = std::move(anew);
    return true;
  }
  // The descriptor stays: should its file be put back at LOCK_PATH, the lock holds again.
  state_ = anew.state_;
  reason_ = anew.reason_;
  holder_ = anew.holder_;
  return false;
}
