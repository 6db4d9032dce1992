/*
 * Dispatches the program's arguments: the first word picks a mode through modeOf, and
 * runCommandLine starts the REPL when there are no arguments. Import reads its options strictly,
 * refusing repeats, unknown words and a source that does not exist, then locks and settles the
 * state before reading the node cache and connectome and importing into the current directory's
 * workspace. Export locks and settles only when the directory is initialized, then exports the
 * session's selection and layer mask. Init reports an already initialized directory through perror
 * with EEXIST. Help and version run their command on an empty stream and exit with 0.
 */
#include "cli/command_line.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "cli/commands/help.h"
#include "cli/repl.h"
#include "cli/repl_session.h"
#include "cli/state_open.h"
#include "core/connectome_file.h"
#include "core/import_export.h"
#include "core/node_cache_file.h"
#include "core/workspace.h"

namespace fs = std::filesystem;

namespace {

// The exit status for refused import options and unknown first words; the message for either goes
// to standard output.
constexpr int INVALID_CALL = -1;

// A decimal type number. -1 is refused: the options record keeps it for "no type given", so
// accepting it would let a second "--type" through.
std::optional<std::int32_t> parseType(const std::string& word) {
  std::int32_t value = 0;
  // from_chars accepts a leading minus but no plus sign or leading blank, and the end check
  // refuses trailing text, so "7" passes while "+7", " 7" and "7x" do not; values outside int32
  // come back as an error and are refused too.
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size() || word.empty()) return {};
  if (value == -1) return {};
  return value;
}

// The word after the option at i, which is consumed; nullptr when the option is the last word.
const std::string* optionValue(const std::vector<std::string>& args, std::size_t& i) {
  // i is advanced only when a value exists, so the caller's ++i then steps past it: for {import,
  // --name, x}, i goes from 1 to 2 and the loop ends.
  if (i + 1 == args.size()) return nullptr;
  return &args[++i];
}

int refuseImport(const char* message) {
  std::cout << message << std::flush;
  return INVALID_CALL;
}

// Reads the import words into options; returns the message of a refused call, or nullptr.
const char* readImportOptions(const std::vector<std::string>& args, ImportOptions& options) {
  // Once "--layers" has been seen, every later word that is not an option becomes a layer name, so
  // "--layers a --type 3 b" yields the layers a and b with type 3.
  bool layerNames = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A repeated option is refused before its value is looked for.
    if (word == "--type") {
      if (options.type != -1) return "Import type already set.\n";
      const std::string* value = optionValue(args, i);
      std::optional<std::int32_t> type = value ? parseType(*value) : std::nullopt;
      if (!type) return "Invalid import arguments.\n";
      options.type = *type;
    } else if (word == "--name") {
      if (!options.name.empty()) return "Import name already set.\n";
      const std::string* value = optionValue(args, i);
      if (!value) return "Invalid import arguments.\n";
      options.name = *value;
    } else if (word == "--from") {
      if (!options.from.empty()) return "Import source already set.\n";
      const std::string* value = optionValue(args, i);
      if (!value) return "Invalid import arguments.\n";
      options.from = *value;
    } else if (word == "--layers") {
      layerNames = true;
    } else if (layerNames) {
      options.layers.insert(word);
    } else {
      return "Invalid import arguments.\n";
    }
  }
  // A type and at least one layer are required; the name may stay empty.
  if (options.type == -1 || options.layers.empty()) return "Invalid import arguments.\n";
  std::error_code ec;
  // With ec given, a failure to check the source returns false and refuses the call instead of
  // throwing.
  if (!fs::exists(fs::path(options.from), ec)) return "Invalid import arguments.\n";
  return nullptr;
}

int runImport(const std::vector<std::string>& args) {
  ImportOptions options;
  // The refusal is printed and -1 returned before anything is locked or read.
  if (const char* refusal = readImportOptions(args, options)) return refuseImport(refusal);
  std::error_code ec;
  Session session(fs::current_path(ec));
  fs::file_time_type time;
  std::string version;
  if (!lockStateOrReport(session.workingDirectory, session.lock)) return FAILED;
  if (!settleStateOrReport(session.workingDirectory)) return FAILED;
  readNodeCache(session.nodeCache, session.workingDirectory, time, version);
  ConnectomeReadError error;
  // A failed read that names no file lets the import go on with what was read; only an error that
  // names a file is reported and stops the call.
  if (readConnectome(session.connectome, session.workingDirectory, {}, &error) != OK &&
      !error.file.empty()) {
    reportConnectomeError(session.workingDirectory, error);
    return FAILED;
  }
  // The core's result code becomes the exit status.
  return importWorkspace(session.connectome, session.nodeCache, options.type, options.from,
                         options.layers, options.name);
}

int runExport() {
  std::error_code ec;
  ReplSession session(fs::current_path(ec));
  // An uninitialized directory is exported without locking or settling.
  if (isInitialized(session.workingDirectory) &&
      (!lockStateOrReport(session.workingDirectory, session.lock) ||
       !settleStateOrReport(session.workingDirectory))) {
    return FAILED;
  }
  std::error_code reason;
  // -1 is passed as the type, the same value ImportOptions keeps for no type given.
  ResultCode r =
      exportWorkspace(session.connectome, session.nodeCache, -1, session.workingDirectory,
                      fs::path(), session.selection, session.layerMask, &reason);
  // Only FAILED prints the reason; any other code is returned without a message here.
  if (r == FAILED)
    std::cerr << "Error: could not export the workspace: " << reason.message() << "\n";
  return r;
}

int runInit() {
  std::error_code ec;
  std::error_code reason;
  ResultCode r = initWorkspace(fs::current_path(ec), &reason);
  if (r == INVALID_TARGET) {
    // errno is set so that perror appends the system's text for EEXIST after the message.
    errno = EEXIST;
    std::perror("Directory is already initialized.");
  } else if (r != OK) {
    std::cerr << "Error: could not initialize the workspace: " << reason.message() << "\n";
  }
  return r;
}

int runInformation(Command&& command) {
  // Information commands get an empty stream in place of a line; their result is dropped, so the
  // exit status is always 0.
  std::stringstream empty;
  command.run(empty);
  return 0;
}

}  // namespace

CliMode modeOf(const std::string& word) {
  if (word == "help" || word == "--help") return CliMode::HELP;
  if (word == "--version") return CliMode::VERSION;
  if (word == "init") return CliMode::INIT;
  if (word == "--repl") return CliMode::REPL;
  if (word == "import") return CliMode::IMPORT;
  if (word == "export") return CliMode::EXPORT;
  return CliMode::INVALID;
}

int runCommandLine(const std::vector<std::string>& args) {
  // No arguments start the REPL, just as "--repl" does.
  if (args.empty()) return runRepl();
  switch (modeOf(args[0])) {
    case CliMode::HELP:
      return runInformation(Help());
    case CliMode::VERSION:
      return runInformation(Version());
    case CliMode::INIT:
      return runInit();
    case CliMode::REPL:
      return runRepl();
    case CliMode::IMPORT:
      return runImport(args);
    case CliMode::EXPORT:
      return runExport();
    case CliMode::INVALID:
      break;
  }
  // INVALID falls out of the switch to this message; every other mode returns inside it.
  std::cout << "Invalid wumbix arguments." << std::endl;
  return INVALID_CALL;
}
