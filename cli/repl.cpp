#include "cli/repl.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <future>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "cli/app_state.h"
#include "cli/commands/persistence.h"
#include "cli/commands/registry.h"
#include "cli/complete_line.h"
#include "cli/heap_reserve.h"
#include "cli/interrupt.h"
#include "cli/key_actions.h"
#include "cli/shown_text.h"
#include "cli/state_open.h"
#include "core/connectome_file.h"
#include "core/merge_temp.h"
#include "core/node_cache_file.h"
#include "core/regular_file.h"
#include "core/tree_walk.h"
#include "core/workspace.h"

namespace {

const Command* findCommand(const std::string& word) {
  for (const auto& command : commandRegistry) {
    if (command->matches(word)) return command.get();
  }
  return nullptr;
}

// A line that is exactly the quit command's word or one of its aliases ends the loop.
bool isQuitLine(const std::string& line) {
  const Command* quit = findCommand("quit");
  return quit != nullptr && quit->matches(line);
}

ResultCode dispatchText(const std::string& text) {
  std::stringstream line(text);
  return dispatchLine(line);
}

// Returns OK when the state loaded; otherwise the status runRepl ends with, after the report.
int loadState(ReplSession& session) {
  if (!settleStateOrReport(session.workingDirectory)) return FAILED;
  // A merge killed before its text was in place left a hidden file in the tree.
  clearMergeLeftover(session.workingDirectory);
  reserveHeap(modelBytesFor(session.workingDirectory));
  // The start-up refresh needs a walk of the tree; on a thread of its own it costs the start
  // nothing while the state files load. The walk's entries also give the refresh the directory
  // flags, so the node cache is read without a status query per record.
  DirectoryFlags directoryFlags = DirectoryFlags::LEFT_FOR_REFRESH;
  try {
    session.startUpWalk = std::async(std::launch::async, walkWorkingTree, session.workingDirectory);
  } catch (const std::system_error&) {
    // No thread to be had: the start-up refresh walks the tree itself, and the flags are read.
    directoryFlags = DirectoryFlags::LOOK_UP;
  }
  std::cout << "Loading node cache...\r" << std::flush;
  std::string version;
  std::error_code reason;
  std::optional<std::filesystem::file_time_type> stamp;
  FileIdentity read;
  ResultCode r = readNodeCache(session.nodeCache, session.workingDirectory, session.cacheTime,
                               version, &reason, directoryFlags, &stamp, &read);
  if (r != OK || version != NODE_CACHE_VERSION) {
    // The error printer's form, for reasons of the core's own too (a file that is not regular).
    if (r == OK) reason = std::make_error_code(std::errc::invalid_argument);
    std::cerr << "Error: Unable to load node cache.\n: " << reason.message() << "\n" << std::flush;
    return r != OK ? r : FAILED;
  }
  session.stateSeen = read;
  // The file's own time is that of the save, after edits made since its session's last refresh.
  // A stamp later than it (a damaged header, another machine's clock) hides nothing.
  session.startUpSince = std::min(stamp.value_or(session.cacheTime), session.cacheTime);
  std::cout << "Loading connectome...\r" << std::flush;
  // The start-up refresh rebuilds "base" from the tree before anything reads it, so its file,
  // which lists the whole tree, is not worth parsing here.
  ConnectomeReadError error;
  r = readConnectome(session.connectome, session.workingDirectory, {BASE}, &error);
  if (r != OK) {
    reportConnectomeError(session.workingDirectory, error);
    return r;
  }
  return OK;
}

// Loads the history file into the editor. False when something else than a regular file is in
// its place (a FIFO would block the read for ever; a symbolic link would have the history written
// wherever it leads): it is then neither read nor written, and *reason says why.
bool loadHistory(LineEditor& editor, std::error_code& reason) {
  std::string content;
  if (readRegularFile(HISTORY_PATH, content, &reason, O_NOFOLLOW) == OK) {
    std::istringstream history(content);
    editor.historyLoad(history);
    return true;
  }
  return reason != std::errc::is_a_directory && reason != notRegularFileError();
}

// Returns whether the history file is to be written at the end (see loadHistory).
bool setUpLineEditor(AppState& app, std::error_code& historyProblem) {
  LineEditor& editor = *app.lineEditor;
  const ReplSession& session = *app.session;
  editor.installWindowChangeHandler();
  bool historyKept = loadHistory(editor, historyProblem);
  editor.setMaxHistorySize(128);
  editor.setMaxHintRows(5);
  editor.setCompletionCallback([&session](const std::string& context, int& contextLen) {
    return completeLine(context, contextLen, session, true);
  });
  editor.setWordBreakCharacters(LINE_WORD_BREAKS);
  editor.setCompletionCountCutoff(128);
  editor.setDoubleTabCompletion(false);
  editor.setCompleteOnEmpty(true);
  editor.setBeepOnAmbiguousCompletion(false);
  editor.setNoColor(false);
  editor.setIndentMultiline(false);
  editor.setIgnoreCase(true);
  bindKeyActions(editor, app);
  return historyKept;
}

void drawIfPending(AppState& app) {
  ReplDisplayController& display = *app.display;
  if (display.redrawPending) {
    if (display.clearBeforeRedraw) app.lineEditor->clearScreen();
    display.render(display.view, app.session);
    app.lineEditor->print(display.frame);
  }
  display.redrawPending = false;
}

// A terminal that was hung up gives the end of input at every read; waiting on it would spin.
bool terminalCanBeReadAgain() {
  if (!isatty(STDIN_FILENO)) return false;
  pollfd input{STDIN_FILENO, POLLIN, 0};
  return ::poll(&input, 1, 0) >= 0 && !(input.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// A hangup or terminate ends the session as quit's default answer would, without asking: nobody
// may be there to answer. A failed save is reported on standard error, where it has the best
// chance of being kept; the status then says the session was not saved.
int endOnSignal(int signal) { return saveStateReporting(std::cerr) == OK ? 128 + signal : FAILED; }

// Reads and runs lines until a quit word (or the end of input) ends the loop; returns the status.
// A hangup or terminate ends it once the command that was running has ended.
int loop(AppState& app) {
  while (true) {
    if (int signal = endingSignal()) return endOnSignal(signal);
    drawIfPending(app);
    std::optional<std::string> line = app.lineEditor->input(app.display->prompt);
    if (!line) {
      if (app.lineEditor->status() == LineEditor::InputStatus::Interrupted) continue;
      if (endingSignal()) continue;
      // The end of input quits as the quit command does. Piped input can't be read again, so a
      // failed save ends the loop there; a terminal's Ctrl-D ends only one read, and a session
      // that could not be saved must not end with it, any more than after a typed "quit".
      clearInterrupt();
      app.session->lineStream = std::stringstream("quit");
      ResultCode r = dispatchLine(app.session->lineStream);
      if (r == NOTHING_DONE || (r != OK && terminalCanBeReadAgain())) continue;
      // A closed terminal may give the end of input just before its hangup arrives.
      if (r == OK && endingSignal()) return 128 + endingSignal();
      return r == OK ? 0 : FAILED;
    }
    clearInterrupt();
    app.session->lineStream = std::stringstream(*line);
    ResultCode r = dispatchLine(app.session->lineStream);
    app.lineEditor->historyAdd(*line);
    if (isQuitLine(*line) && r == OK) return 0;
  }
}

}  // namespace

ResultCode dispatchLine(std::istream& line) {
  std::string word;
  readWord(line, word);
  for (const auto& command : commandRegistry) {
    if (!command->matches(word)) continue;
    try {
      return command->run(line);
    } catch (const std::exception& e) {
      std::cout << "Error: " << shown(e.what()) << std::endl;
      return FAILED;
    }
  }
  return OK;
}

int runRepl() {
  AppState app;
  app.lineEditor = std::make_shared<LineEditor>();
  std::error_code ec;
  app.session = std::make_shared<ReplSession>(std::filesystem::current_path(ec));
  app.display = std::make_shared<ReplDisplayController>(app.session);
  app.display->visibleControls = isatty(STDOUT_FILENO);

  const std::filesystem::path& dir = app.session->workingDirectory;
  if (!isInitialized(dir)) {
    std::cout << "Wumbix is not initialized in: \n"
              << shownQuoted(dir.native()) << "\n"
              << std::flush;
    return FAILED;
  }
  // Held until the REPL returns; the programs it starts don't inherit it.
  if (!lockStateOrReport(dir, app.session->lock)) return FAILED;
  if (int status = loadState(*app.session); status != OK) return status;
  holdInterrupts();
  registerCommands(app);
  std::error_code historyProblem;
  bool historyKept = setUpLineEditor(app, historyProblem);

  dispatchText("refresh");
  std::cout << "\r" << std::string(21, ' ') << "\r" << std::flush;
  dispatchText("layer base");

  int status = loop(app);
  if (historyKept) {
    app.lineEditor->historySync(HISTORY_PATH);
  } else {
    std::cerr << "Warning: the history was neither read nor written: "
              << std::filesystem::path(HISTORY_PATH).lexically_normal() << ": "
              << historyProblem.message() << "\n"
              << std::flush;
  }
  return status;
}
