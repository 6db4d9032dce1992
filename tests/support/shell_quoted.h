// Text handed to a shell as one word, for the scripts and commands that tests write.
#ifndef WUMBIX_TESTS_SUPPORT_SHELL_QUOTED_H_
#define WUMBIX_TESTS_SUPPORT_SHELL_QUOTED_H_

#include <string>
#include <string_view>

// text in single quotes, each single quote in it closed, escaped and reopened: the shell reads it
// back as one word, byte for byte, whatever blanks, quotes or $ it holds (a temporary directory's
// path, for one).
inline std::string shellQuoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

#endif  // WUMBIX_TESTS_SUPPORT_SHELL_QUOTED_H_
