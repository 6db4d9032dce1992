/*
 * Builds the prompt in grey with a reset after it, so that typed text keeps the terminal's own
 * colour.
 */
#include "cli/display_controller.h"

#include "cli/color.h"

ReplDisplayController::ReplDisplayController(const std::shared_ptr<ReplSession>& session) {
  std::stringstream text;
  text << COLOR_GREY << "<wumbix> " << RESET_SEQUENCE;
  prompt = text.str();
  session->currentLayer = BASE;
  session->layerMask.clear();
  session->layerMask.insert(BASE);
  view.clear();
  view.addAll({ORIGIN});
  redrawPending = true;
}
