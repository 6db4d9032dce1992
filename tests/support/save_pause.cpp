// Preloaded into a wumbix under test: holds a save up just before it makes its new node cache,
// so that a test can act while the save is half written. The directory named by
// WUMBIX_SAVE_PAUSE gets a file "paused" when the save waits; the save goes on once a file "go"
// is there (at most a minute later), and no later save waits.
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

}  // namespace

extern "C" int openat(int dir, const char* path, int flags, ...) {
  static OpenAt real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  const char* pauseDir = getenv("WUMBIX_SAVE_PAUSE");
  if (pauseDir != nullptr && (flags & O_CREAT) != 0 && endsWith(path, "node-cache.new")) {
    waitForGo(real, pauseDir);
  }
  return real(dir, path, flags, mode);
}
