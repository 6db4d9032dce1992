#include "cli/commands/persistence.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "cli/commands/cli_refresher.h"
#include "cli/commands/question.h"
#include "core/state_commit.h"
#include "core/working_tree_scan.h"

namespace fs = std::filesystem;

namespace {

// Blanks the progress text before the outcome is written over it.
constexpr const char* CLEAR_PROGRESS = "\r                \r";

}  // namespace

ResultCode saveState() {
  ReplSession& session = *UtilityCommand::session;
  std::cout << "\rSaving Wumbix...  \r" << std::flush;
  std::error_code reason;
  ResultCode r = commitState(session.nodeCache, session.connectome, session.workingDirectory,
                             session.cacheTime, &reason);
  if (r != OK) {
    std::cout << CLEAR_PROGRESS << "Error: could not save the workspace: " << reason.message()
              << "\n"
              << std::flush;
    return FAILED;
  }
  std::error_code ec;
  fs::file_time_type written = fs::last_write_time(session.workingDirectory / NODE_CACHE_PATH, ec);
  if (!ec) session.savedTime = written;
  std::cout << CLEAR_PROGRESS << "Wumbix Saved\n" << std::flush;
  return OK;
}

ResultCode Save::execute() { return saveState(); }

ResultCode Quit::execute() {
  std::cout << "Save changes before quitting? [y]/n: " << std::flush;
  // At the end of input the answer is empty, which saves.
  std::optional<std::string> answer = readAnswer();
  if (!answer) return NOTHING_DONE;  // cancelled: nothing saved, and the REPL stays
  if (answer->empty() || *answer == "y" || *answer == "Y") return saveState();
  return OK;
}

void Quit::onExecuteError(ResultCode code) {
  if (code != NOTHING_DONE) UtilityCommand::onExecuteError(code);
}

ResultCode Refresh::execute() {
  std::cout << "Refreshing...         \r" << std::flush;
  CliRefresher report(session);
  // Modified means written since the later of the last refresh and the last save, as a start
  // after that save would see it.
  fs::file_time_type since = std::max(session->cacheTime, session->savedTime);
  ResultCode r;
  if (session->startUpWalk.valid()) {
    r = refreshWorkspace(session->connectome, session->nodeCache, session->workingDirectory, since,
                         session->cacheTime, report, session->startUpWalk.get(),
                         DirectoryFlags::LEFT_FOR_REFRESH);
  } else {
    r = refreshWorkspace(session->connectome, session->nodeCache, session->workingDirectory, since,
                         session->cacheTime, report);
  }
  std::cout << (r == OK ? "Refresh Complete        \r" : "Refresh failed.       \n") << std::flush;
  return r;
}
