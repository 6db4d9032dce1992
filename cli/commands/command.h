// The command framework: the run protocol, the shared failure texts and the argument readers.
#ifndef WUMBIX_CLI_COMMANDS_COMMAND_H_
#define WUMBIX_CLI_COMMANDS_COMMAND_H_

#include <filesystem>
#include <istream>
#include <ostream>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "cli/display_controller.h"
#include "cli/line_editor.h"
#include "cli/repl_session.h"
#include "core/session.h"
#include "core/types.h"

class Command {
 public:
  virtual ~Command() = default;

  // Parses, then executes when parsing succeeded; reports failures in the framework's words.
  virtual ResultCode run(std::istream& arguments);
  virtual std::string name() const = 0;
  virtual std::vector<std::string> aliases() const { return {}; }
  // The default refuses every use before execute runs: unfinished commands keep it.
  virtual ResultCode parseArguments(std::istream& arguments);
  virtual ResultCode execute();
  // "Try 'help'."
  virtual void onParseError();
  // "<word>: Failed with error <code>"
  virtual void onExecuteError(ResultCode code);

  // True when word is the command's word or one of its aliases, exactly.
  bool matches(const std::string& word) const;
};

// Commands that change the model or the view: a success marks a redraw, a failure cancels it and
// says what went wrong.
class NormalCommand : public Command {
 public:
  static std::shared_ptr<ReplSession> session;
  static std::shared_ptr<ReplDisplayController> display;

  ResultCode run(std::istream& arguments) override;
  virtual void onSuccess();
  virtual void onFailure(ResultCode code);

  // Adds the words of words to out; strict: DOODLE_NOT_FOUND at the first word that is no id,
  // MISSING_ARGUMENT when the line had no words or ended in a blank.
  static ResultCode readDoodleSet(std::istream& words, std::unordered_set<std::string>& out);
  // The ids named on the line, else the selection, else everything in view (DOODLE_NOT_FOUND when
  // the view is empty).
  static ResultCode resolveTargets(std::unordered_set<std::string>& out);
};

// Commands that work on the session without redraw hooks.
class UtilityCommand : public Command {
 public:
  static std::shared_ptr<ReplSession> session;
};

// Commands that talk to the line editor.
class ReplCommand : public Command {
 public:
  static std::shared_ptr<LineEditor> lineEditor;
  static std::shared_ptr<ReplDisplayController> display;
};

// Commands whose whole action is to show something.
class DisplayCommand : public Command {
 public:
  static std::shared_ptr<ReplDisplayController> display;

  ResultCode execute() override;
  virtual void show() {}
};

// The failure text NormalCommand prints for a code.
const char* failureText(ResultCode code);

// True when a typed word may become a new doodle or layer; otherwise prints "Invalid name: " and
// the quoted name. Callers then fail with INVALID_ARGUMENT.
bool acceptName(const std::string& name);

// Says why the core refused, before the framework's lines: "Error: could not ", action, the
// quoted path and the reason. A refusal without a reason says nothing more than they do.
void reportRefusal(const char* action, const std::filesystem::path& path,
                   const std::error_code& reason);

// Writes why a session whose working directory was moved away or replaced changes nothing: the
// quoted path, then "is no longer the directory this wumbix opened (it was moved or replaced)".
void writeMovedAway(std::ostream& out, const Session& session);

// True while the session's working directory still names the directory it opened. Otherwise
// prints "Error: ", that reason and ", so nothing was changed"; callers then fail with FAILED,
// having changed nothing.
bool workspaceInPlaceOrReport(const Session& session);

#endif  // WUMBIX_CLI_COMMANDS_COMMAND_H_
