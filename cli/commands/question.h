// The answers to the questions commands ask on standard input.
#ifndef WUMBIX_CLI_COMMANDS_QUESTION_H_
#define WUMBIX_CLI_COMMANDS_QUESTION_H_

#include <optional>
#include <string>
#include <string_view>

// Writes question to std::cout, then reads one line from std::cin, without its line end; what
// was typed before the end of input, or nothing, when the input ends. On a terminal the end of
// input is followed by a line end, so that what comes next does not overwrite the question, and
// a continue after a stop writes the question's last line again at the start of a line. nullopt
// when Ctrl-C cancels the question (on a terminal, after a line end): the asker then takes the
// answer that changes nothing.
std::optional<std::string> readAnswer(std::string_view question);

// Writes question as readAnswer does, then reads one word from std::cin: white space, line ends
// included, is skipped, and what follows the word stays unread. Empty when the input ends first;
// nullopt when Ctrl-C cancels, as for readAnswer.
std::optional<std::string> readAnswerWord(std::string_view question);

#endif  // WUMBIX_CLI_COMMANDS_QUESTION_H_
