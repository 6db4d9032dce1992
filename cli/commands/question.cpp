#include "cli/commands/question.h"

#include <unistd.h>

#include <iostream>

#include "cli/interrupt.h"

std::optional<std::string> readAnswer() {
  if (!waitForInputUnlessInterrupted()) {
    std::cout << "\n" << std::flush;
    return std::nullopt;
  }
  std::string answer;
  std::getline(std::cin, answer);
  // Ctrl-D ends the answer without echoing a line end.
  if (std::cin.eof() && isatty(STDIN_FILENO)) std::cout << "\n" << std::flush;
  return answer;
}
