#include "cli/commands/persistence.h"

#include <iostream>
#include <string>
#include <system_error>

#include "cli/commands/cli_refresher.h"
#include "cli/commands/question.h"
#include "core/connectome_file.h"
#include "core/node_cache_file.h"
#include "core/working_tree_scan.h"

namespace {

// Blanks the progress text before the outcome is written over it.
constexpr const char* CLEAR_PROGRESS = "\r                \r";

}  // namespace

ResultCode saveState() {
  ReplSession& session = *UtilityCommand::session;
  std::cout << "\rSaving Wumbix...  \r" << std::flush;
  std::error_code reason;
  // The connectome goes first: its writes are the ones a name can make fail, and when it fails
  // the node cache is not written either, so the files on disk stay a pair.
  ResultCode r = writeConnectome(session.connectome, session.workingDirectory, &reason);
  if (r == OK) {
    r = writeNodeCache(session.nodeCache, session.workingDirectory, session.cacheTime, &reason);
  }
  if (r != OK) {
    std::cout << CLEAR_PROGRESS << "Error: could not save the workspace: " << reason.message()
              << "\n"
              << std::flush;
    return FAILED;
  }
  std::cout << CLEAR_PROGRESS << "Wumbix Saved\n" << std::flush;
  return OK;
}

ResultCode Save::execute() { return saveState(); }

ResultCode Quit::execute() {
  std::cout << "Save changes before quitting? [y]/n: " << std::flush;
  // At the end of input nothing is read and the answer stays empty, which saves.
  const std::string answer = readAnswer();
  if (answer.empty() || answer == "y" || answer == "Y") return saveState();
  return OK;
}

ResultCode Refresh::execute() {
  std::cout << "Refreshing...         \r" << std::flush;
  CliRefresher report(session);
  ResultCode r =
      refreshWorkspace(session->connectome, session->nodeCache, session->workingDirectory,
                       session->cacheTime, session->cacheTime, report);
  std::cout << (r == OK ? "Refresh Complete        \r" : "Refresh failed.       \n") << std::flush;
  return r;
}
