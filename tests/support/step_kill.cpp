// Preloaded into a wumbix under test: kills the process just before the Nth change it makes in a
// state directory (WUMBIX_KILL_AT_STEP=N), as a crash or a kill -9 at that point would. A change
// is a rename, a removal, a directory made, or a file created, on a path that holds ".wumbix" or
// relative to a directory's descriptor (as the layer files are written and directories removed).
// WUMBIX_KILL_AT_CALL=KIND:N kills instead just before the Nth call of one kind on such a path or
// on a descriptor open on one: "mkdir", "open", "write", "fsync" or "rename".
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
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

bool isStatePath(const char* path, int dir) {
  return path != nullptr && (dir != AT_FDCWD || strstr(path, ".wumbix") != nullptr);
}

bool isStateDescriptor(int fd) {
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t size = readlink(link, target, sizeof target - 1);
  if (size < 0) return false;
  target[size] = '\0';
  return strstr(target, ".wumbix") != nullptr;
}

long callCount = 0;

// Counts a call of kind, and dies before the one that WUMBIX_KILL_AT_CALL names. onState is only
// called when that kind is counted, so that other runs pay nothing for a descriptor's lookup.
template <typename Test>
void call(const char* kind, Test onState) {
  const char* at = getenv("WUMBIX_KILL_AT_CALL");
  const char* colon = at != nullptr ? strchr(at, ':') : nullptr;
  if (colon == nullptr || strlen(kind) != static_cast<size_t>(colon - at) ||
      strncmp(at, kind, colon - at) != 0 || !onState()) {
    return;
  }
  if (++callCount == atol(colon + 1)) kill(getpid(), SIGKILL);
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
  call("rename", [&] { return isStatePath(from, AT_FDCWD); });
  return real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
  step(from, fromDir);
  call("rename", [&] { return isStatePath(from, fromDir); });
  return real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  static auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
  step(from, fromDir);
  call("rename", [&] { return isStatePath(from, fromDir); });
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
  call("mkdir", [&] { return isStatePath(path, AT_FDCWD); });
  return real(path, mode);
}

int mkdirat(int dir, const char* path, mode_t mode) {
  static auto real = next<int (*)(int, const char*, mode_t)>("mkdirat");
  step(path, dir);
  call("mkdir", [&] { return isStatePath(path, dir); });
  return real(dir, path, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  if ((flags & O_CREAT) != 0) step(path, dir);
  call("open", [&] { return isStatePath(path, dir); });
  return real(dir, path, flags, mode);
}

int open(const char* path, int flags, ...) {
  static auto real = next<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = modeOf(flags, arguments);
  va_end(arguments);
  if ((flags & O_CREAT) != 0) step(path);
  call("open", [&] { return isStatePath(path, AT_FDCWD); });
  return real(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) __attribute__((alias("open")));

ssize_t write(int fd, const void* data, size_t size) {
  static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
  call("write", [&] { return isStateDescriptor(fd); });
  return real(fd, data, size);
}

int fsync(int fd) {
  static auto real = next<int (*)(int)>("fsync");
  call("fsync", [&] { return isStateDescriptor(fd); });
  return real(fd);
}

}  // extern "C"
