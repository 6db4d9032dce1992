// The REPL's bundle of shared objects.
#ifndef WUMBIX_CLI_APP_STATE_H_
#define WUMBIX_CLI_APP_STATE_H_

#include <memory>

#include "cli/display_controller.h"
#include "cli/line_editor.h"
#include "cli/repl_session.h"

// Holds the line editor, session and display as shared pointers, so every holder of an AppState
// shares ownership of the same three objects.
struct AppState {
  std::shared_ptr<LineEditor> lineEditor;
  std::shared_ptr<ReplSession> session;
  std::shared_ptr<ReplDisplayController> display;
};

#endif  // WUMBIX_CLI_APP_STATE_H_
