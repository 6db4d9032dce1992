// Standard input as piped input gives it, for in-process tests of code that reads std::cin.
#ifndef WUMBIX_TESTS_SUPPORT_PLAIN_INPUT_H_
#define WUMBIX_TESTS_SUPPORT_PLAIN_INPUT_H_

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/fd_redirect.h"

// While it lives, std::cin reads text and descriptor 0 is /dev/null: the code under test sees
// no terminal, wherever the tests run, and gets text for its input.
class PlainInput {
 public:
  explicit PlainInput(const std::string& text)
      : stdin_(STDIN_FILENO, "/dev/null", O_RDONLY), buffer_(text), saved_(std::cin.rdbuf()) {
    std::cin.rdbuf(&buffer_);
    std::cin.clear();
  }
  ~PlainInput() {
    std::cin.rdbuf(saved_);
    std::cin.clear();
  }
  PlainInput(const PlainInput&) = delete;
  PlainInput& operator=(const PlainInput&) = delete;

 private:
  FdRedirect stdin_;
  std::stringbuf buffer_;
  std::streambuf* saved_;
};

#endif  // WUMBIX_TESTS_SUPPORT_PLAIN_INPUT_H_
