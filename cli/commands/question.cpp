#include "cli/commands/question.h"

#include <unistd.h>

#include <cctype>
#include <iostream>

#include "cli/interrupt.h"

namespace {

// Ctrl-D ends the answer without echoing a line end.
void endLineAfterEndOfInput() {
  if (std::cin.eof() && isatty(STDIN_FILENO)) std::cout << "\n" << std::flush;
}

// A cancelled question's line ends, so that what comes next does not overwrite it.
bool waitUnlessCancelled() {
  if (waitForInputUnlessInterrupted()) return true;
  std::cout << "\n" << std::flush;
  return false;
}

}  // namespace

std::optional<std::string> readAnswer() {
  if (!waitUnlessCancelled()) return std::nullopt;
  std::string answer;
  std::getline(std::cin, answer);
  endLineAfterEndOfInput();
  return answer;
}

std::optional<std::string> readAnswerWord() {
  // A terminal hands over whole lines, so only at a line's start can the wait find nothing
  // buffered; waiting inside a line would miss what the line still holds.
  for (bool lineStart = true;;) {
    if (lineStart && !waitUnlessCancelled()) return std::nullopt;
    const int c = std::cin.peek();
    if (c == std::char_traits<char>::eof()) {
      endLineAfterEndOfInput();
      return std::string();
    }
    if (!std::isspace(c)) break;
    lineStart = std::cin.get() == '\n';
  }
  std::string answer;
  std::cin >> answer;
  return answer;
}
