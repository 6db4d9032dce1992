// Preloaded into a wumbix under test: holds a save up just before it makes its new node cache
// (or the entry whose name ends in WUMBIX_SAVE_PAUSE_AT, such as "save-commit"), so that a test
// can act while the save is half written. The directory named by WUMBIX_SAVE_PAUSE gets a file
// "paused" when the save waits; the save goes on once a file "go" is there (at most a minute
// later), and no later save waits. With WUMBIX_SAVE_PAUSE_READS set, an entry opened without being
// made holds the program up as well, so that a test can act while the program starts.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

using OpenAt = int (*)(int, const char*, int, ...);

bool endsWith(const char* text, const char* end) {
  size_t length = strlen(text), endLength = strlen(end);
  return length >= endLength && strcmp(text + length - endLength, end) == 0;
}

void waitForGo(OpenAt real, const char* pauseDir) {
  const std::string go = std::string(pauseDir) + "/go";
  if (access(go.c_str(), F_OK) == 0) return;
  int fd = real(AT_FDCWD, (std::string(pauseDir) + "/paused").c_str(),
                O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
  const timespec step{0, 1000000};
  for (int waited = 0; waited < 60000 && access(go.c_str(), F_OK) != 0; ++waited) {
    nanosleep(&step, nullptr);
  }
}

// Waits first when the call creates (or, with WUMBIX_SAVE_PAUSE_READS, opens) the entry a save is
// held up at.
int pauseThenOpen(OpenAt real, int dir, const char* path, int flags, mode_t mode) {
  const char* pauseDir = getenv("WUMBIX_SAVE_PAUSE");
  const char* pauseAt = getenv("WUMBIX_SAVE_PAUSE_AT");
  if (pauseAt == nullptr) pauseAt = "node-cache.new";
  const bool reads = getenv("WUMBIX_SAVE_PAUSE_READS") != nullptr;
  if (pauseDir != nullptr && ((flags & O_CREAT) != 0 || reads) && endsWith(path, pauseAt)) {
    waitForGo(real, pauseDir);
  }
  return real(dir, path, flags, mode);
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" int openat(int dir, const char* path, int flags, ...) {
  static OpenAt real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return pauseThenOpen(real, dir, path, flags, mode);
}

// open(2) is openat(2) from the current directory; the marker of a save is made through it.
extern "C" int open(const char* path, int flags, ...) {
  static OpenAt real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  return pauseThenOpen(real, AT_FDCWD, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));
