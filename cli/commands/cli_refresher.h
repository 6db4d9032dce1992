// The console report of a refresh: prints the findings and asks what to do with missing files.
#ifndef WUMBIX_CLI_COMMANDS_CLI_REFRESHER_H_
#define WUMBIX_CLI_COMMANDS_CLI_REFRESHER_H_

#include <memory>

#include "cli/repl_session.h"
#include "core/refresher.h"

class CliRefresher : public Wumbix::Refresher {
 public:
  std::shared_ptr<ReplSession> session;
  // Set when an answer that changes the model was refused: the working directory was moved away
  // or replaced while the question waited.
  bool refused = false;

  explicit CliRefresher(std::shared_ptr<ReplSession> session) : session(std::move(session)) {}

  // Lists the missing doodles and applies the answer read from standard input: "2" makes them
  // abstract, "3" deletes those whose files are still missing (and never a file), anything else
  // changes nothing. Neither acts once the working directory is no longer the one opened.
  void handleMissing() override;
  // Lists the doodles of modified, in the order of present; nothing when there are none.
  void handleModified() override;
  void handleMoved() override;
  void handleUntracked() override;
};

#endif  // WUMBIX_CLI_COMMANDS_CLI_REFRESHER_H_
