// What the bound keys do while a line is being edited: move the focus, switch the current layer,
// change the selection, and show the new view above the line at once.
#ifndef WUMBIX_CLI_KEY_ACTIONS_H_
#define WUMBIX_CLI_KEY_ACTIONS_H_

#include "cli/app_state.h"
#include "cli/line_editor.h"

// Renders the view and shows the frame above the line being edited, whose text and cursor stay.
// Leaves redrawPending as it was.
void redraw(AppState& app);

// Each changes what its name says, then redraws; none reads the key code. The line being edited
// and the history are left alone.
LineEditor::ActionResult moveFocusDown(AppState& app, char32_t code);
LineEditor::ActionResult moveFocusUp(AppState& app, char32_t code);
LineEditor::ActionResult moveFocusRight(AppState& app, char32_t code);
LineEditor::ActionResult moveFocusLeft(AppState& app, char32_t code);
// The current layer becomes the mask's next member in its order (the first after the last); with
// an empty mask nothing changes.
LineEditor::ActionResult switchToNextLayer(AppState& app, char32_t code);
// The current layer becomes the mask's previous member (the last before the first).
LineEditor::ActionResult switchToPreviousLayer(AppState& app, char32_t code);
// Takes the focus out of the selection, or puts it in.
LineEditor::ActionResult toggleFocusSelected(AppState& app, char32_t code);
// Runs the select command's grow as if "select grow" had been typed, reporting as it would.
LineEditor::ActionResult runSelectGrow(AppState& app, char32_t code);

// Binds the ten keys to their actions on app, which must outlive the editor's use of them.
void bindKeyActions(LineEditor& editor, AppState& app);

#endif  // WUMBIX_CLI_KEY_ACTIONS_H_
