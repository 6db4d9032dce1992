#include "cli/commands/question.h"

#include <unistd.h>

#include <iostream>

std::string readAnswer() {
  std::string answer;
  std::getline(std::cin, answer);
  // Ctrl-D ends the answer without echoing a line end.
  if (std::cin.eof() && isatty(STDIN_FILENO)) std::cout << "\n" << std::flush;
  return answer;
}
