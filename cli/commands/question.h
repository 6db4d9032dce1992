// The answers to the questions commands ask on standard input.
#ifndef WUMBIX_CLI_COMMANDS_QUESTION_H_
#define WUMBIX_CLI_COMMANDS_QUESTION_H_

#include <string>

// One line from std::cin, without its line end; what was typed before the end of input, or
// nothing, when the input ends. On a terminal the end of input is followed by a line end, so that
// what comes next does not overwrite the question.
std::string readAnswer();

#endif  // WUMBIX_CLI_COMMANDS_QUESTION_H_
