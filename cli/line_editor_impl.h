// Private to the line editor: included only by cli/line_editor.cpp and
// cli/line_editor_completion.cpp, the two files that may include readline's headers (so this one
// may include them too). The editor's state and the operations those two files share.
#ifndef WUMBIX_CLI_LINE_EDITOR_IMPL_H_
#define WUMBIX_CLI_LINE_EDITOR_IMPL_H_

#include <termios.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/line_editor.h"
#include "cli/line_editor_history.h"
#include "cli/line_tracker.h"

struct LineEditor::Impl {
  // Plain: standard input is no terminal. DumbTerminal: a terminal that can't be edited on, so
  // the prompt is written and plain lines are read. Readline: lines are edited with readline.
  enum class Mode { Plain, DumbTerminal, Readline };

  Mode mode = Mode::Plain;
  InputStatus status = InputStatus::Line;
  HistoryModel history;
  CompletionCallback completion;
  std::string wordBreaks = " \t\n\v\f\a\b\r`~!@#$%^&*()-=+[{]}\\|;:'\",<.>/?";
  int completionCutoff = 100;
  bool doubleTab = false;
  bool completeOnEmpty = true;
  bool beepOnAmbiguous = false;
  bool noColor = false;
  bool ignoreCase = false;
  std::map<char32_t, KeyAction> actions;
  bool editing = false;
  bool interrupted = false;
  // Watches std::cout on a terminal; none otherwise.
  std::unique_ptr<LineTracker> tracker;
  std::optional<termios> releasedTerminal;  // the settings noted by releaseTerminal

  // The readline command bound to TAB: runs complete() on the editor reading a line. Returns 0.
  static int completeKey(int count, int key);

  void forgetEndOfInput();
  // Clears what the program left on the terminal's current line, so the prompt stands alone.
  void startOnClearLine();
  std::optional<std::string> readPlain(const std::string& prompt);
  std::optional<std::string> readEdited(const std::string& prompt);
  void redrawWithPrompt(const std::string& prompt);
  // Completes the word before the cursor with the callback's candidates, or lists them.
  void complete();
  void listCandidates(const std::vector<Completion>& candidates, int commonLength);
};

#endif  // WUMBIX_CLI_LINE_EDITOR_IMPL_H_
