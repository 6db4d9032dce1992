// The answers to the questions commands ask on standard input.
#ifndef WUMBIX_CLI_COMMANDS_QUESTION_H_
#define WUMBIX_CLI_COMMANDS_QUESTION_H_

#include <optional>
#include <string>

// One line from std::cin, without its line end; what was typed before the end of input, or
// nothing, when the input ends. On a terminal the end of input is followed by a line end, so that
// what comes next does not overwrite the question. nullopt when Ctrl-C cancels the question (on a
// terminal, after a line end): the asker then takes the answer that changes nothing.
std::optional<std::string> readAnswer();

// One word from std::cin: white space, line ends included, is skipped, and what follows the word
// stays unread. Empty when the input ends first; nullopt when Ctrl-C cancels, as for readAnswer.
std::optional<std::string> readAnswerWord();

#endif  // WUMBIX_CLI_COMMANDS_QUESTION_H_
