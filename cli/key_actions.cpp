/*
 * Turns the keys bound while a line is being edited into changes of the REPL state held in
 * AppState: the display's focus rotation, the session's current layer and selection, and the
 * select command's grow. bindKeyActions wraps each action in a closure over app and hands it to
 * the editor, which calls it with the key's code. Every action ends by rendering the view and
 * handing frame and prompt to the editor, so the change shows above the line without ending the
 * read.
 */
#include "cli/key_actions.h"

#include <iterator>
#include <sstream>
#include <string>
#include <unordered_set>
#include <utility>

#include "cli/commands/registry.h"

namespace {

using Action = LineEditor::ActionResult (*)(AppState&, char32_t);

// Position of grow in selectSubcommands; at() throws std::out_of_range if fewer than four are
// registered.
constexpr std::size_t SELECT_GROW_INDEX = 3;

LineEditor::ActionResult redrawn(AppState& app) {
  redraw(app);
  return LineEditor::ActionResult::Continue;
}

// The direction is stored on the rotation before stepping, since both step methods get only the
// view; moveFocusUp passes forward false, vertical true.
LineEditor::ActionResult stepFocus(AppState& app, bool forward, bool vertical) {
  ReplDisplayController& display = *app.display;
  display.rotation.forward = forward;
  if (vertical) {
    display.rotation.stepVertical(display.view);
  } else {
    display.rotation.stepHorizontal(display.view);
  }
  return redrawn(app);
}

// The member after current in the set's order, wrapping; the first when current is no member.
std::string following(const std::unordered_set<std::string>& mask, const std::string& current) {
  auto at = mask.find(current);
  // Callers never pass an empty set. With members a, b, c in iteration order, current c or an
  // unknown name gives a.
  if (at == mask.end() || std::next(at) == mask.end()) return *mask.begin();
  return *std::next(at);
}

// The member before current in the set's order, wrapping; the last when current is no member.
std::string preceding(const std::unordered_set<std::string>& mask, const std::string& current) {
  auto previous = mask.end();
  // previous trails it by one step, so after the loop it is the last member.
  for (auto it = mask.begin(); it != mask.end(); previous = it++) {
    // A match at the first member has no predecessor and falls through to the wrap to the last.
    if (*it == current && previous != mask.end()) return *previous;
  }
  return *previous;
}

}  // namespace

void redraw(AppState& app) {
  ReplDisplayController& display = *app.display;
  display.render(display.view, app.session);
  app.lineEditor->setPrompt(display.frame);
  app.lineEditor->setPrompt(display.prompt);
}

LineEditor::ActionResult moveFocusDown(AppState& app, char32_t) {
  return stepFocus(app, true, true);
}

LineEditor::ActionResult moveFocusUp(AppState& app, char32_t) {
  return stepFocus(app, false, true);
}

LineEditor::ActionResult moveFocusRight(AppState& app, char32_t) {
  return stepFocus(app, true, false);
}

LineEditor::ActionResult moveFocusLeft(AppState& app, char32_t) {
  return stepFocus(app, false, false);
}

LineEditor::ActionResult switchToNextLayer(AppState& app, char32_t) {
  ReplSession& session = *app.session;
  if (!session.layerMask.empty()) {
    session.currentLayer = following(session.layerMask, session.currentLayer);
  }
  return redrawn(app);
}

LineEditor::ActionResult switchToPreviousLayer(AppState& app, char32_t) {
  ReplSession& session = *app.session;
  if (!session.layerMask.empty()) {
    session.currentLayer = preceding(session.layerMask, session.currentLayer);
  }
  return redrawn(app);
}

LineEditor::ActionResult toggleFocusSelected(AppState& app, char32_t) {
  std::unordered_set<std::string>& selection = app.session->selection;
  const std::string& focus = app.display->rotation.focus;
  // erase returns 0 when focus was absent, so one call decides between removing and inserting.
  if (!selection.erase(focus)) selection.insert(focus);
  return redrawn(app);
}

LineEditor::ActionResult runSelectGrow(AppState& app, char32_t) {
  std::stringstream line("select grow");
  selectSubcommands.at(SELECT_GROW_INDEX)->run(line);
  return redrawn(app);
}

void bindKeyActions(LineEditor& editor, AppState& app) {
  const std::pair<char32_t, Action> bindings[] = {
      {LineEditor::KEY_CTRL_S, toggleFocusSelected},
      {LineEditor::KEY_CTRL_G, runSelectGrow},
      {LineEditor::KEY_CTRL_UP, moveFocusUp},
      {LineEditor::KEY_CTRL_DOWN, moveFocusDown},
      {LineEditor::KEY_META_K, moveFocusUp},
      {LineEditor::KEY_META_J, moveFocusDown},
      {LineEditor::KEY_META_H, moveFocusLeft},
      {LineEditor::KEY_META_L, moveFocusRight},
      {LineEditor::KEY_PAGE_DOWN, switchToPreviousLayer},
      {LineEditor::KEY_PAGE_UP, switchToNextLayer},
  };
  // app is captured by reference; action, a plain function pointer, is copied into each closure.
  for (const auto& [code, action] : bindings) {
    // An init-capture, since clang before 16 can't capture a structured binding.
    editor.bindKey(code, [&app, action = action](char32_t key) { return action(app, key); });
  }
}
