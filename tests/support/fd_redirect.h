// A file descriptor pointed at another file for a while, as a shell's redirection does.
#ifndef WUMBIX_TESTS_SUPPORT_FD_REDIRECT_H_
#define WUMBIX_TESTS_SUPPORT_FD_REDIRECT_H_

#include <fcntl.h>
#include <unistd.h>

#include <string>

// Points fd at path, opened with flags (a file made has mode 0600), for the life of the object.
class FdRedirect {
 public:
  FdRedirect(int fd, const std::string& path, int flags) : fd_(fd), saved_(dup(fd)) {
    int target = open(path.c_str(), flags, 0600);
    dup2(target, fd_);
    close(target);
  }
  ~FdRedirect() {
    dup2(saved_, fd_);
    close(saved_);
  }
  FdRedirect(const FdRedirect&) = delete;
  FdRedirect& operator=(const FdRedirect&) = delete;

 private:
  int fd_;
  int saved_;
};

#endif  // WUMBIX_TESTS_SUPPORT_FD_REDIRECT_H_
