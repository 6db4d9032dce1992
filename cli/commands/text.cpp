#include "cli/commands/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <system_error>

#include "cli/external_program.h"
#include "cli/shown_text.h"
#include "core/atomic_write.h"
#include "core/names.h"
#include "core/tree_path.h"

namespace fs = std::filesystem;

namespace {

// Creates an empty file at relative below root when nothing exists there (not even a dangling
// symbolic link), never through a directory that is a symbolic link; whatever exists is kept.
// True when it made the file; otherwise *reason says why, and is empty when an entry was there.
bool createEmptyFile(const fs::path& root, const fs::path& relative, std::error_code& reason) {
  int dir = openTreeDirectory(root, relative.parent_path(), &reason);
  if (dir < 0) return false;
  int fd = ::openat(dir, relative.filename().c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno != EEXIST) reason = lastError();
  if (fd >= 0) ::close(fd);
  ::close(dir);
  return fd >= 0;
}

// No editor is set, or one of blanks only, which would leave "sh -c" to run the file itself.
bool isUnsetEditor(const char* value) {
  return value == nullptr ||
         std::string_view(value).find_first_not_of(" \t\n") == std::string_view::npos;
}

// The record turns into a file doodle at the top of the working tree, named after its id.
void makeFileDoodle(DoodleRecord& record, const std::string& id) {
  record.abstract = false;
  record.path = id;
}

// The editor runs on the terminal between two lines, and the view is drawn afresh after it. An
// editor that failed, or a shell that could not start it, said why on the screen; a redraw would
// wipe that at once.
void runEditor(const std::string& editor, const fs::path& path) {
  const auto& lineEditor = ReplCommand::lineEditor;
  if (lineEditor) lineEditor->releaseTerminal();
  const bool edited = runAndWait(shellCommandWithPath(editor, path.string()), false);
  if (lineEditor) lineEditor->reclaimTerminal();
  if (edited && ReplCommand::display) ReplCommand::display->redrawPending = true;
}

}  // namespace

ResultCode Text::parseArguments(std::istream&) {
  doodle.clear();
  if (!readWord(session->lineStream, doodle) || doodle.empty()) return FAILED;
  return OK;
}

ResultCode Text::execute() {
  // They hold the map together; a file of that name would be one no refresh could track.
  if (isSpecialDoodle(doodle)) {
    std::cout << shown(doodle) << " is a special doodle and has no file.\n";
    return FAILED;
  }
  // Every other use makes a file or starts the editor on one.
  if (!workspaceInPlaceOrReport(*session)) return FAILED;
  ResultCode r = session->connectome.hasDoodle(doodle) ? prepareKnownDoodle() : createNewDoodle();
  if (r != OK) return r;
  const char* editor = std::getenv("EDITOR");
  if (isUnsetEditor(editor)) {
    std::cout << "Set your $EDITOR environment variable to use this command.\n";
    return FAILED;
  }
  runEditor(editor, session->workingDirectory / session->nodeCache.at(doodle).path);
  return OK;
}

// The path the editor will get must lead there without leaving the tree; FAILED, after saying
// why, when it does not.
ResultCode Text::checkReachable(const fs::path& path) {
  std::error_code reason;
  if (checkTreeDirectory(session->workingDirectory, path, &reason) == OK) return OK;
  reportRefusal("edit", path, reason);
  return FAILED;
}

ResultCode Text::createNewDoodle() {
  auto it = session->nodeCache.find(doodle);
  if (it == session->nodeCache.end() && !acceptName(doodle)) return INVALID_ARGUMENT;
  // Its path lies in the state directory, where no file of the user's belongs.
  const bool topLevel = it == session->nodeCache.end() || it->second.abstract;
  const fs::path path = topLevel ? fs::path(doodle) : it->second.path;
  if (checkReachable(path) != OK) return FAILED;
  std::error_code reason;
  const bool created = createEmptyFile(session->workingDirectory, path, reason);
  if (reason) {
    reportRefusal("edit", path, reason);
    return FAILED;
  }
  if (it == session->nodeCache.end()) {
    session->nodeCache.emplace(doodle, DoodleRecord{false, false, false, doodle, doodle});
  } else if (it->second.abstract) {
    makeFileDoodle(it->second, doodle);
  }
  const std::string& layer = session->currentLayer;
  if (session->connectome.hasLayer(layer)) {
    session->connectome.link(doodle, ORIGIN, layer);
  } else {
    std::cout << "The current layer " << shownQuoted(layer) << " does not exist; " << shown(doodle)
              << " was not linked.\n";
  }
  if (created) {
    std::cout << shown(doodle) << " created\n";
  } else {
    std::cout << "editing " << shown(doodle) << "\n";
  }
  return OK;
}

ResultCode Text::prepareKnownDoodle() {
  auto it = session->nodeCache.find(doodle);
  if (it == session->nodeCache.end()) return DOODLE_NOT_FOUND;
  if (it->second.abstract) {
    // Its new place at the top of the tree is checked as any other: ".wumbix" is no user's file.
    if (checkReachable(doodle) != OK) return FAILED;
    std::cout << "creating file " << shown(doodle) << "\n";
    makeFileDoodle(it->second, doodle);
    return OK;
  }
  if (checkReachable(it->second.path) != OK) return FAILED;
  std::cout << "editing " << shown(doodle) << "\n";
  return OK;
}
