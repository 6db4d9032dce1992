#include "core/workspace_lock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/reasons.h"
#include "core/regular_file.h"
#include "core/types.h"
#include "tests/support/binary_runner.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using State = WorkspaceLock::State;
using Clock = std::chrono::steady_clock;

// A working directory with an empty state directory.
class WorkspaceLockTest : public testing::Test {
 protected:
  void SetUp() override { dir.mkdir(".wumbix"); }
  TempDir dir;
};

// Whether the process ends within the deadline; it is reaped then.
bool reaped(pid_t pid, std::chrono::seconds deadline) {
  const Clock::time_point end = Clock::now() + deadline;
  while (Clock::now() < end) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(WorkspaceLockTest, OneHolderAtATimeAndTheFileStaysForTheNext) {
  {
    WorkspaceLock first = lockWorkspace(dir.path());
    ASSERT_EQ(first.state(), State::HELD) << first.reason().message();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / LOCK_PATH)));

    WorkspaceLock second = lockWorkspace(dir.path());
    EXPECT_EQ(second.state(), State::IN_USE);
    EXPECT_EQ(second.holder(), getpid());

    // A lock moved on is still held; the place it left holds nothing.
    WorkspaceLock moved = std::move(first);
    EXPECT_EQ(lockWorkspace(dir.path()).state(), State::IN_USE);
  }
  EXPECT_TRUE(dir.exists(LOCK_PATH));
  EXPECT_EQ(lockWorkspace(dir.path()).state(), State::HELD);
}

// The kernel lets go of a killed holder's lock: nothing is left to clear by hand.
TEST_F(WorkspaceLockTest, AnotherProcessIsNamedWhileItHoldsAndForgottenOnceKilled) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    WorkspaceLock lock = lockWorkspace(dir.path());
    char held = lock.state() == State::HELD ? 'y' : 'n';
    if (write(ready[1], &held, 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  pollfd answer{ready[0], POLLIN, 0};
  char held = 0;
  ASSERT_EQ(poll(&answer, 1, 10000), 1);
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  close(ready[0]);
  EXPECT_EQ(held, 'y');

  WorkspaceLock refused = lockWorkspace(dir.path());
  EXPECT_EQ(refused.state(), State::IN_USE);
  EXPECT_EQ(refused.holder(), child);

  kill(child, SIGKILL);
  ASSERT_TRUE(reaped(child, std::chrono::seconds(10)));
  EXPECT_EQ(lockWorkspace(dir.path()).state(), State::HELD);
}

// Following a link would lock (or create) a file elsewhere, which another wumbix would not see.
TEST_F(WorkspaceLockTest, AnEntryThatIsNoRegularFileIsRefusedAndLeftAsItIs) {
  TempDir elsewhere;
  elsewhere.write("target", "kept");
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    std::error_code reason;
  };
  const std::vector<Case> cases = {
      {"directory", [](const fs::path& at) { fs::create_directory(at); },
       std::make_error_code(std::errc::is_a_directory)},
      {"FIFO", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
       notRegularFileError()},
      {"socket",
       [](const fs::path& at) {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         ASSERT_LT(at.native().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, at.c_str());
         ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(fd);
       },
       notRegularFileError()},
      {"link to a file", [&](const fs::path& at) { fs::create_symlink(elsewhere / "target", at); },
       reasonCode(Reason::IS_A_SYMBOLIC_LINK)},
      {"dangling link", [&](const fs::path& at) { fs::create_symlink(elsewhere / "made", at); },
       reasonCode(Reason::IS_A_SYMBOLIC_LINK)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = dir / LOCK_PATH;
    fs::remove_all(at);
    c.make(at);
    const fs::file_type type = fs::symlink_status(at).type();

    WorkspaceLock lock = lockWorkspace(dir.path());
    EXPECT_EQ(lock.state(), State::REFUSED);
    EXPECT_EQ(lock.reason(), c.reason) << lock.reason().message();
    EXPECT_EQ(fs::symlink_status(at).type(), type);
    EXPECT_EQ(elsewhere.read("target"), "kept");
    EXPECT_FALSE(elsewhere.exists("made"));
  }
}

// A state directory this user can't write: an existing lock file still locks, read-only; where
// none can be made, the caller goes on without one.
TEST_F(WorkspaceLockTest, AStateDirectoryThisUserCantWriteLocksThroughAReadOnlyFile) {
  if (!canRunUnprivileged()) GTEST_SKIP() << "no user here that file modes apply to";
  TempDir missing;
  missing.mkdir(".wumbix");
  dir.write(LOCK_PATH);
  for (const TempDir* tree : {&dir, &missing}) {
    handOverToUnprivileged(tree->path());
    if (tree->exists(LOCK_PATH)) fs::permissions(*tree / LOCK_PATH, fs::perms(0444));
    fs::permissions(*tree / STATE_DIR, fs::perms(0555));
  }
  std::string fault = runUnprivileged([&]() -> std::string {
    WorkspaceLock first = lockWorkspace(dir.path());
    if (first.state() != State::HELD) return "not held: " + first.reason().message();
    if (lockWorkspace(dir.path()).state() != State::IN_USE) return "a second one was let in";
    WorkspaceLock none = lockWorkspace(missing.path());
    if (none.state() != State::UNAVAILABLE) return "a lock where none can be made";
    if (none.reason() != std::errc::permission_denied) return none.reason().message();
    return "";
  });
  EXPECT_EQ(fault, "");
  EXPECT_FALSE(missing.exists(LOCK_PATH));
}

// A lock file this user can't open at all, in a state directory the user can write: going on
// without the lock lets two wumbix work on the workspace at once, the later save silently
// replacing the earlier one.
TEST_F(WorkspaceLockTest, ALockFileThatCantBeOpenedInAWritableStateDirectoryLetsNoSecondOneIn) {
  if (!canRunUnprivileged()) GTEST_SKIP() << "no user here that file modes apply to";
  dir.write(LOCK_PATH);
  handOverToUnprivileged(dir.path());
  fs::permissions(dir / LOCK_PATH, fs::perms::none);
  std::string fault = runUnprivileged([&]() -> std::string {
    auto goesOn = [](const WorkspaceLock& lock) {
      return lock.state() == State::HELD || lock.state() == State::UNAVAILABLE;
    };
    WorkspaceLock first = lockWorkspace(dir.path());
    WorkspaceLock second = lockWorkspace(dir.path());
    if (goesOn(first) && goesOn(second)) return "both go on: " + first.reason().message();
    return "";
  });
  EXPECT_EQ(fault, "");
}

// A lock whose file went is taken anew where it can be, and a refusal is no lasting state: once
// its own file is back, or another can be had, the lock holds again.
TEST_F(WorkspaceLockTest, KeepTakesTheWorkspaceAnewOnlyWhereNoOtherHoldsIt) {
  WorkspaceLock lock = lockWorkspace(dir.path());
  ASSERT_EQ(lock.state(), State::HELD) << lock.reason().message();
  EXPECT_TRUE(lock.keep(dir.path()));

  fs::rename(dir / LOCK_PATH, dir / ".wumbix/lock.away");
  {
    WorkspaceLock other = lockWorkspace(dir.path());
    ASSERT_EQ(other.state(), State::HELD);
    EXPECT_FALSE(lock.keep(dir.path()));
    EXPECT_EQ(lock.state(), State::IN_USE);
    EXPECT_EQ(lock.holder(), getpid());
  }
  fs::remove(dir / LOCK_PATH);
  dir.mkdir(LOCK_PATH);
  EXPECT_FALSE(lock.keep(dir.path()));
  EXPECT_EQ(lock.state(), State::REFUSED);
  EXPECT_EQ(lock.reason(), std::make_error_code(std::errc::is_a_directory));

  fs::remove(dir / LOCK_PATH);
  fs::rename(dir / ".wumbix/lock.away", dir / LOCK_PATH);
  EXPECT_TRUE(lock.keep(dir.path()));  // its own file, back in its place
  EXPECT_EQ(lock.state(), State::HELD);
  EXPECT_EQ(lockWorkspace(dir.path()).state(), State::IN_USE);

  fs::remove(dir / LOCK_PATH);
  EXPECT_TRUE(lock.keep(dir.path()));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / LOCK_PATH)));
  EXPECT_EQ(lockWorkspace(dir.path()).state(), State::IN_USE);

  WorkspaceLock none;  // never held: nothing to keep
  EXPECT_TRUE(none.keep(dir.path()));
  EXPECT_EQ(none.state(), State::UNAVAILABLE);
}

}  // namespace
