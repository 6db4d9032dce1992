#include "cli/commands/text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "cli/external_program.h"
#include "cli/shown_text.h"
#include "core/names.h"
#include "core/tree_path.h"

namespace fs = std::filesystem;

namespace {

// Creates an empty file at relative below root when nothing exists there (not even a dangling
// symbolic link), never through a directory that is a symbolic link; whatever exists is kept.
void createEmptyFile(const fs::path& root, const fs::path& relative) {
  int dir = openTreeDirectory(root, relative.parent_path());
  if (dir < 0) return;
  int fd =
      ::openat(dir, relative.filename().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) ::close(fd);
  ::close(dir);
}

// The record turns into a file doodle at the top of the working tree, named after its id.
void makeFileDoodle(DoodleRecord& record, const std::string& id) {
  record.abstract = false;
  record.path = id;
}

// The editor runs on the terminal between two lines, and the view is drawn afresh after it.
void runEditor(const std::string& editor, const fs::path& path) {
  const auto& lineEditor = ReplCommand::lineEditor;
  if (lineEditor) lineEditor->releaseTerminal();
  runAndWait(shellCommandWithPath(editor, path.string()), false);
  if (lineEditor) lineEditor->reclaimTerminal();
  if (ReplCommand::display) ReplCommand::display->redrawPending = true;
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
  ResultCode r = session->connectome.hasDoodle(doodle) ? prepareKnownDoodle() : createNewDoodle();
  if (r != OK) return r;
  // An empty value counts as unset: "sh -c" would otherwise run the file itself.
  const char* editor = std::getenv("EDITOR");
  if (editor == nullptr || *editor == '\0') {
    std::cout << "Set your $EDITOR environment variable to use this command.\n";
    return FAILED;
  }
  runEditor(editor, session->workingDirectory / session->nodeCache.at(doodle).path);
  return OK;
}

ResultCode Text::createNewDoodle() {
  auto it = session->nodeCache.find(doodle);
  if (it == session->nodeCache.end()) {
    if (!acceptName(doodle)) return INVALID_ARGUMENT;
    it =
        session->nodeCache.emplace(doodle, DoodleRecord{false, false, false, doodle, doodle}).first;
  } else if (it->second.abstract) {
    // Its path lies in the state directory, where no file of the user's belongs.
    makeFileDoodle(it->second, doodle);
  }
  const std::string& layer = session->currentLayer;
  if (session->connectome.hasLayer(layer)) {
    session->connectome.link(doodle, ORIGIN, layer);
  } else {
    std::cout << "The current layer " << shownQuoted(layer) << " does not exist; " << shown(doodle)
              << " was not linked.\n";
  }
  createEmptyFile(session->workingDirectory, it->second.path);
  std::cout << shown(doodle) << " created\n";
  return OK;
}

ResultCode Text::prepareKnownDoodle() {
  auto it = session->nodeCache.find(doodle);
  if (it == session->nodeCache.end()) return DOODLE_NOT_FOUND;
  if (it->second.abstract) {
    std::cout << "creating file " << doodle << "\n";
    makeFileDoodle(it->second, doodle);
  } else {
    std::cout << "editing " << doodle << "\n";
  }
  return OK;
}
