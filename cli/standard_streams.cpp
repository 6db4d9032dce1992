#include "cli/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool openClosedStandardStreams(std::error_code* reason) {
  for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    int fd = ::open("/dev/null", (stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY);
    // The lower streams are open by now, so the open takes this one's number; dup2 makes sure.
    if (fd >= 0 && fd != stream) {
      int moved = ::dup2(fd, stream);
      ::close(fd);
      fd = moved;
    }
    if (fd < 0) {
      *reason = std::error_code(errno, std::generic_category());
      return false;
    }
  }
  return true;
}
