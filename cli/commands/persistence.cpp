#include "cli/commands/persistence.h"

#include <filesystem>
#include <future>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include "cli/commands/cli_refresher.h"
#include "cli/commands/question.h"
#include "cli/state_open.h"
#include "core/reasons.h"
#include "core/state_commit.h"
#include "core/tree_walk.h"
#include "core/working_tree_scan.h"

namespace {

// Blanks the progress text before the outcome is written over it.
constexpr const char* CLEAR_PROGRESS = "\r                \r";

}  // namespace

ResultCode saveState() { return saveStateReporting(std::cout); }

ResultCode saveStateReporting(std::ostream& failures) {
  ReplSession& session = *UtilityCommand::session;
  if (!session.opened.isAt(session.workingDirectory)) {
    failures << "Error: could not save the workspace: ";
    writeMovedAway(failures, session);
    failures << ", so nothing was saved\n" << std::flush;
    return FAILED;
  }
  std::cout << "\rSaving Wumbix...  \r" << std::flush;
  std::error_code reason;
  StateEntryError leftover;
  ResultCode r =
      commitState(session.nodeCache, session.connectome, session.workingDirectory,
                  session.cacheTime, &reason, &leftover, &session.stateSeen, &session.lock);
  if (r != OK) {
    std::cout << CLEAR_PROGRESS << std::flush;
    failures << "Error: could not save the workspace: ";
    if (reason == reasonCode(Reason::WORKSPACE_IN_USE)) {
      failures << inUseText(session.lock) << "\n" << std::flush;
      return FAILED;
    }
    if (leftover.reason) failures << leftover.entry << ": ";
    failures << reason.message() << "\n" << std::flush;
    return FAILED;
  }
  std::cout << CLEAR_PROGRESS << "Wumbix Saved\n";
  if (leftover.reason) {
    std::cout << "Warning: could not remove " << leftover.entry << ": " << leftover.reason.message()
              << "\n";
  }
  std::cout << std::flush;
  return OK;
}

ResultCode Save::execute() { return saveState(); }

ResultCode Quit::execute() {
  // At the end of input the answer is empty, which saves.
  std::optional<std::string> answer = readAnswer("Save changes before quitting? [y]/n: ");
  if (!answer) return NOTHING_DONE;  // cancelled: nothing saved, and the REPL stays
  if (answer->empty() || *answer == "y" || *answer == "Y") return saveState();
  return OK;
}

void Quit::onExecuteError(ResultCode code) {
  if (code != NOTHING_DONE) UtilityCommand::onExecuteError(code);
}

ResultCode Refresh::execute() {
  // A walk of another directory would call every doodle missing.
  if (!workspaceInPlaceOrReport(*session)) {
    // The start-up walk lists the tree as it was at the start, or another tree put at its path
    // then: the refresh once the directory is back walks it anew, still setting the folders'
    // flags the load left to it.
    if (session->startUpWalk.valid()) {
      session->startUpWalk =
          std::async(std::launch::deferred, walkWorkingTree, session->workingDirectory);
    }
    return FAILED;
  }
  std::cout << "Refreshing...         \r" << std::flush;
  CliRefresher report(session);
  // Modified means written since the last refresh, whether a save came in between or not.
  const std::filesystem::file_time_type since = session->startUpSince.value_or(session->cacheTime);
  session->startUpSince.reset();
  ResultCode r;
  if (session->startUpWalk.valid()) {
    r = refreshWorkspace(session->connectome, session->nodeCache, session->workingDirectory, since,
                         session->cacheTime, report, session->startUpWalk.get(),
                         DirectoryFlags::LEFT_FOR_REFRESH);
  } else {
    r = refreshWorkspace(session->connectome, session->nodeCache, session->workingDirectory, since,
                         session->cacheTime, report);
  }
  if (r == OK && report.refused) r = FAILED;
  std::cout << (r == OK ? "Refresh Complete        \r" : "Refresh failed.       \n") << std::flush;
  return r;
}
