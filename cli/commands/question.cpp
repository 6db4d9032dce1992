#include "cli/commands/question.h"

#include <unistd.h>

#include <cctype>
#include <iostream>

#include "cli/interrupt.h"

namespace {

// Only a stop after the question is written shows it again.
void ask(std::string_view question) {
  forgetContinue();
  std::cout << question << std::flush;
}

// Ctrl-D ends the answer without echoing a line end.
void endLineAfterEndOfInput() {
  if (std::cin.eof() && isatty(STDIN_FILENO)) std::cout << "\n" << std::flush;
}

// A cancelled question's line ends, so that what comes next does not overwrite it. After a stop
// the shell has left the cursor on a fresh line, where the question's last line is shown again.
bool waitUnlessCancelled(std::string_view question) {
  const std::string_view lastLine = question.substr(question.rfind('\n') + 1);
  if (waitForInputUnlessInterrupted([lastLine] { std::cout << "\r" << lastLine << std::flush; })) {
    return true;
  }
  std::cout << "\n" << std::flush;
  return false;
}

}  // namespace

std::optional<std::string> readAnswer(std::string_view question) {
  ask(question);
  if (!waitUnlessCancelled(question)) return std::nullopt;
  std::string answer;
  std::getline(std::cin, answer);
  endLineAfterEndOfInput();
  return answer;
}

std::optional<std::string> readAnswerWord(std::string_view question) {
  ask(question);
  // A terminal hands over whole lines, so only at a line's start can the wait find nothing
  // buffered; waiting inside a line would miss what the line still holds.
  for (bool lineStart = true;;) {
    if (lineStart && !waitUnlessCancelled(question)) return std::nullopt;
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
