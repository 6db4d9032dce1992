// One wumbix at a time on a workspace: an exclusive kernel lock (flock) on LOCK_PATH, held by a
// process from before it settles or reads the state until it is done with it. The kernel drops
// it when the process ends, however it ends; the file that stays behind means nothing by itself.
#ifndef WUMBIX_CORE_WORKSPACE_LOCK_H_
#define WUMBIX_CORE_WORKSPACE_LOCK_H_

#include <sys/types.h>

#include <filesystem>
#include <system_error>

class WorkspaceLock {
 public:
  enum class State {
    HELD,         // this process holds the lock until the object goes
    UNAVAILABLE,  // no lock could be had (a state directory this user can't write); reason says why
    IN_USE,       // another process holds it; holder() names it where that can be known
    REFUSED,      // the entry at LOCK_PATH is not a regular file, or can't be opened or made in a
                  // state directory this user can write; reason says why
  };

  // Holds nothing; state() is UNAVAILABLE.
  WorkspaceLock() = default;
  // Lets go of the lock, if held.
  ~WorkspaceLock();
  WorkspaceLock(WorkspaceLock&& other) noexcept;
  WorkspaceLock& operator=(WorkspaceLock&& other) noexcept;
  WorkspaceLock(const WorkspaceLock&) = delete;
  WorkspaceLock& operator=(const WorkspaceLock&) = delete;

  State state() const { return state_; }
  const std::error_code& reason() const { return reason_; }
  // The process id of the lock's holder when IN_USE; 0 when it can't be told.
  pid_t holder() const { return holder_; }

  // Whether this lock still holds dir's workspace, for a caller about to write its state. A lock
  // that was held holds it while the file at LOCK_PATH is the one it locked; when that file was
  // removed or another put in its place, the lock is taken anew without waiting. True when it
  // holds the workspace, or never held it (the state directory this user can't write, as
  // lockWorkspace found it). False when it can't be had again: state() and reason() say why, as
  // lockWorkspace's do, and a later call tries again.
  bool keep(const std::filesystem::path& dir);

 private:
  friend WorkspaceLock lockWorkspace(const std::filesystem::path& dir);
  WorkspaceLock(State state, int fd, std::error_code reason, pid_t holder);

  // Whether the file at path is the one this lock's descriptor locked.
  bool locks(const std::filesystem::path& path) const;

  State state_ = State::UNAVAILABLE;
  bool everHeld_ = false;  // once held, the workspace is saved only while held
  int fd_ = -1;
  std::error_code reason_;
  pid_t holder_ = 0;
};

// Takes dir's workspace lock without waiting, creating its file when needed (never through a
// symbolic link). A lock file this user can't write is locked through a descriptor for reading.
// Changes nothing in dir but that file's creation; the descriptor is not passed on to programs
// the process starts.
WorkspaceLock lockWorkspace(const std::filesystem::path& dir);

#endif  // WUMBIX_CORE_WORKSPACE_LOCK_H_
