#include "cli/repl.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <system_error>

#include "cli/app_state.h"
#include "cli/commands/registry.h"
#include "cli/complete_line.h"
#include "cli/heap_reserve.h"
#include "cli/interrupt.h"
#include "cli/key_actions.h"
#include "cli/state_open.h"
#include "core/connectome_file.h"
#include "core/merge_temp.h"
#include "core/node_cache_file.h"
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
  ResultCode r = readNodeCache(session.nodeCache, session.workingDirectory, session.cacheTime,
                               version, &reason, directoryFlags);
  if (r != OK || version != NODE_CACHE_VERSION) {
    // perror tells the cause, so errno must hold it rather than what an earlier call left.
    errno = r != OK ? reason.value() : EINVAL;
    std::perror("Error: Unable to load node cache.\n");
    return r != OK ? r : FAILED;
  }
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

void setUpLineEditor(AppState& app) {
  LineEditor& editor = *app.lineEditor;
  const ReplSession& session = *app.session;
  editor.installWindowChangeHandler();
  std::ifstream history(HISTORY_PATH);
  editor.historyLoad(history);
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

// Reads and runs lines until a quit word (or the end of input) ends the loop; returns the status.
int loop(AppState& app) {
  while (true) {
    drawIfPending(app);
    std::optional<std::string> line = app.lineEditor->input(app.display->prompt);
    if (!line) {
      if (app.lineEditor->status() == LineEditor::InputStatus::Interrupted) continue;
      // The end of input quits as the quit command does. Piped input can't be read again, so a
      // failed save ends the loop there; a terminal's Ctrl-D ends only one read, and a session
      // that could not be saved must not end with it, any more than after a typed "quit".
      clearInterrupt();
      app.session->lineStream = std::stringstream("quit");
      ResultCode r = dispatchLine(app.session->lineStream);
      if (r == NOTHING_DONE || (r != OK && terminalCanBeReadAgain())) continue;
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
      std::cout << "Error: " << e.what() << std::endl;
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

  const std::filesystem::path& dir = app.session->workingDirectory;
  if (!isInitialized(dir)) {
    std::cout << "Wumbix is not initialized in: \n" << dir << "\n" << std::flush;
    return FAILED;
  }
  if (int status = loadState(*app.session); status != OK) return status;
  holdInterrupts();
  registerCommands(app);
  setUpLineEditor(app);

  dispatchText("refresh");
  std::cout << "\r" << std::string(21, ' ') << "\r" << std::flush;
  dispatchText("layer base");

  int status = loop(app);
  app.lineEditor->historySync(HISTORY_PATH);
  return status;
}
