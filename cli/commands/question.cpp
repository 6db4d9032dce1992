#include "cli/commands/question.h"

#include <unistd.h>

#include <iostream>

namespace {

// Ctrl-D ends the answer without echoing a line end.
void endLineAfterEndOfInput() {
  if (std::cin.eof() && isatty(STDIN_FILENO)) std::cout << "\n" << std::flush;
}

}  // namespace

std::string readAnswer() {
  std::string answer;
  std::getline(std::cin, answer);
  endLineAfterEndOfInput();
  return answer;
}

std::string readAnswerWord() {
  std::string answer;
  if (!(std::cin >> answer)) answer.clear();
  endLineAfterEndOfInput();
  return answer;
}
