// Preloaded into a wumbix under test: kills the process just before the Nth change it makes in a
// state directory (WUMBIX_KILL_AT_STEP=N), as a crash or a kill -9 at that point would. A change
// is a rename, a removal, a directory made, or a file created, on a path that holds ".wumbix" or
// relative to a directory's descriptor (as the layer files are written and directories removed).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Counts a change to path (relative to the directory open at dir), and dies before the one that
// WUMBIX_KILL_AT_STEP names.
void step(const char* path, int dir = AT_FDCWD) {
  static long count = 0;
  if (path == nullptr || (dir == AT_FDCWD && strstr(path, ".wumbix") == nullptr)) return;
  const char* at = getenv("WUMBIX_KILL_AT_STEP");
  if (at != nullptr && ++count == atol(at)) kill(getpid(), SIGKILL);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

mode_t modeOf(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
  static auto real = next<int (*)(const char*, const char*)>("rename");
  step(from);
  return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  step(from, fromDir);
  return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  step(from, fromDir);
  return real(fromDir, from, toDir, to, flags);
}

int remove(const char* path) {
  static auto real = next<int (*)(const char*)>("remove");
  step(path);
  return real(path);
}

int unlink(const char* path) {
  static auto real = next<int (*)(const char*)>("unlink");
  step(path);
  return real(path);
}

int unlinkat(int dir, const char* path, int flags) {
  static auto real = next<int (*)(int, const char*, int)>("unlinkat");
  step(path, dir);
  return real(dir, path, flags);
}

int rmdir(const char* path) {
  static auto real = next<int (*)(const char*)>("rmdir");
  step(path);
  return real(path);
}

int mkdir(const char* path, mode_t mode) {
  static auto real = next<int (*)(const char*, mode_t)>("mkdir");
  step(path);
  return real(path, mode);
}

int mkdirat(int dir, const char* path, mode_t mode) {
  static auto real = next<int (*)(int, const char*, mode_t)>("mkdirat");
  step(path, dir);
  return real(dir, path, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  if ((flags & O_CREAT) != 0) step(path, dir);
  return real(dir, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  if ((flags & O_CREAT) != 0) step(path);
  return real(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));

}  // extern "C"
