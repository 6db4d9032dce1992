/*
 * Defines the run protocol shared by the commands: run parses, executes only when parsing returned
 * OK, and hands each failure to a hook that prints it. NormalCommand wraps that run so that a
 * success marks the display for a redraw and a failure clears that mark and prints the text
 * failureText picks. The static session, display and line-editor pointers are defined here and
 * shared by every command of their class, so they must be set before a command that uses them
 * runs. The argument readers and the helpers that refuse bad names or a moved workspace live here
 * too.
 */
#include "cli/commands/command.h"

#include <iostream>

#include "cli/shown_text.h"
#include "core/names.h"

std::shared_ptr<ReplSession> NormalCommand::session;
std::shared_ptr<ReplDisplayController> NormalCommand::display;
std::shared_ptr<ReplSession> UtilityCommand::session;
std::shared_ptr<LineEditor> ReplCommand::lineEditor;
std::shared_ptr<ReplDisplayController> ReplCommand::display;
std::shared_ptr<ReplDisplayController> DisplayCommand::display;

// A parse failure prints the command's name and the numeric code, then onParseError, and returns
// without calling execute.
ResultCode Command::run(std::istream& arguments) {
  ResultCode r = parseArguments(arguments);
  if (r != OK) {
    std::cout << name() << ": Argument parsing error " << static_cast<int>(r) << "\n";
    onParseError();
    return r;
  }
  r = execute();
  if (r != OK) onExecuteError(r);
  return r;
}

ResultCode Command::parseArguments(std::istream&) { return NOT_IMPLEMENTED; }

ResultCode Command::execute() { return NOT_IMPLEMENTED; }

void Command::onParseError() { std::cout << "Try 'help'." << std::endl; }

void Command::onExecuteError(ResultCode code) {
  std::cout << name() << ": Failed with error " << static_cast<int>(code) << std::endl;
}

bool Command::matches(const std::string& word) const {
  if (word == name()) return true;
  for (const auto& alias : aliases()) {
    if (word == alias) return true;
  }
  return false;
}

// Command::run has already printed any parse or execute error, so a failure shows that line
// followed by the failure text.
ResultCode NormalCommand::run(std::istream& arguments) {
  ResultCode r = Command::run(arguments);
  if (r == OK) {
    onSuccess();
  } else {
    onFailure(r);
  }
  return r;
}

void NormalCommand::onSuccess() { display->redrawPending = true; }

const char* failureText(ResultCode code) {
  switch (code) {
    case DOODLE_NOT_FOUND:
      return "Doodle not found.\n";
    case INCOMPATIBLE_PARAMETERS:
      return "Incompatible parameters.\n";
    case NOT_IMPLEMENTED:
      return "Not implemented.\n";
    default:
      return "Unknown error.\n";
  }
}

void NormalCommand::onFailure(ResultCode code) {
  // Cleared so that a redraw marked before this failure does not outlast it.
  display->redrawPending = false;
  std::cout << failureText(code);
}

ResultCode NormalCommand::readDoodleSet(std::istream& words, std::unordered_set<std::string>& out) {
  std::string word;
  // Stops at the first word with no node-cache record; words already added stay in out.
  while (readWord(words, word)) {
    if (!session->nodeCache.count(word)) return DOODLE_NOT_FOUND;
    out.insert(word);
  }
  if (word.empty()) return MISSING_ARGUMENT;
  out.erase("");
  return OK;
}

ResultCode NormalCommand::resolveTargets(std::unordered_set<std::string>& out) {
  // Each fallback is taken only when the source before it is empty: with no words on the line and
  // two ids selected, the result is those two and the view is not consulted.
  out = session->readArgumentSet();
  if (!out.empty()) return OK;
  out = session->selection;
  if (!out.empty()) return OK;
  out = display->view.shownSet();
  return out.empty() ? DOODLE_NOT_FOUND : OK;
}

ResultCode DisplayCommand::execute() {
  show();
  return OK;
}

bool acceptName(const std::string& name) {
  if (isAcceptableName(name)) return true;
  std::cout << "Invalid name: " << shownQuoted(name) << "\n";
  return false;
}

void reportRefusal(const char* action, const std::filesystem::path& path,
                   const std::error_code& reason) {
  // A zero error code means the core gave no reason, so the caller's own failure line stands
  // alone.
  if (!reason) return;
  std::cout << "Error: could not " << action << " " << shownQuoted(path.native()) << ": "
            << reason.message() << "\n";
}

void writeMovedAway(std::ostream& out, const Session& session) {
  out << shownQuoted(session.workingDirectory.native())
      << " is no longer the directory this wumbix opened (it was moved or replaced)";
}

bool workspaceInPlaceOrReport(const Session& session) {
  if (session.opened.isAt(session.workingDirectory)) return true;
  std::cout << "Error: ";
  writeMovedAway(std::cout, session);
  std::cout << ", so nothing was changed\n";
  return false;
}
