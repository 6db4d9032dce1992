#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "cli/command_line.h"
#include "cli/standard_streams.h"
#include "core/types.h"

int main(int argc, char** argv) {
  std::error_code reason;
  if (!openClosedStandardStreams(&reason)) {
    std::cerr << "Error: could not open \"/dev/null\" for a closed standard stream: "
              << reason.message() << std::endl;
    return FAILED;
  }
  // Past a file-size limit a write then fails with EFBIG and is reported like a full disk,
  // instead of the signal ending the program with everything unsaved.
  std::signal(SIGXFSZ, SIG_IGN);
  int status = runCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  // The registries keep the session, which may hold a whole tree's doodles, until the process
  // ends; freeing it node by node would only delay the exit.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}
