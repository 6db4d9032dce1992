// A session and its display installed for the commands, for tests that run commands in-process.
#ifndef WUMBIX_TESTS_SUPPORT_COMMAND_RUNNER_H_
#define WUMBIX_TESTS_SUPPORT_COMMAND_RUNNER_H_

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "cli/commands/command.h"
#include "cli/display_controller.h"
#include "cli/repl_session.h"
#include "core/types.h"
#include "tests/support/temp_dir.h"

// What a call returned and what it printed on standard output.
struct Outcome {
  ResultCode code;
  std::string out;
};

// A fresh session over a temporary working tree and its display, as the display's constructor
// leaves them, set as the shared objects of every command base while the runner lives. One runner
// at a time: its end resets them all.
struct CommandRunner {
  CommandRunner() {
    NormalCommand::session = session;
    NormalCommand::display = display;
    UtilityCommand::session = session;
    DisplayCommand::display = display;
    ReplCommand::display = display;
  }
  ~CommandRunner() {
    NormalCommand::session.reset();
    NormalCommand::display.reset();
    UtilityCommand::session.reset();
    DisplayCommand::display.reset();
    ReplCommand::display.reset();
  }
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Calls call with standard output captured.
  template <typename Call>
  static Outcome capture(Call&& call) {
    std::ostringstream captured;
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    ResultCode code = call();
    std::cout.rdbuf(old);
    return {code, captured.str()};
  }

  // Runs command on line as the dispatcher does: the words wait in the session's line stream.
  Outcome run(Command& command, const std::string& line) {
    session->lineStream = std::stringstream(line);
    return capture([&] { return command.run(session->lineStream); });
  }

  TempDir dir;
  std::shared_ptr<ReplSession> session = std::make_shared<ReplSession>(dir.path());
  std::shared_ptr<ReplDisplayController> display = std::make_shared<ReplDisplayController>(session);
};

#endif  // WUMBIX_TESTS_SUPPORT_COMMAND_RUNNER_H_
