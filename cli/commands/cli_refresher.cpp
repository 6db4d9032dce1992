#include "cli/commands/cli_refresher.h"

#include <iostream>
#include <string>

#include "cli/commands/command.h"
#include "cli/commands/question.h"
#include "cli/shown_text.h"
#include "core/graph_edit.h"

namespace {

constexpr const char* MISSING_MENU =
    "\n1 Do nothing.\n2 Remove file references but keep the doodles.\n3 Unlink and delete doodles "
    "with missing files. (preserves layers)\nHow do you want to handle missing files? Does "
    "nothing by default. [1]/2/3 ";

// Each slot frees the findings it was the last to read: on a large tree they hold a name (and
// a path) per file, and the "base" rebuild, which grows the model most, comes after the slots.
template <typename Findings>
void release(Findings& findings) {
  Findings().swap(findings);
}

}  // namespace

void CliRefresher::handleMissing() {
  // Once per directory: nothing below it was scanned, so nothing below it is called missing.
  for (const auto& directory : tooLong) {
    std::cout << "\nNot scanned, path too long: " << shownQuoted(directory.native()) << "\n";
  }
  if (missing.empty()) return;
  std::cout << "\rThe following doodles have missing files:\n";
  const bool visible = writesToTerminal(std::cout);
  for (const auto& id : missing) {
    writeShown(std::cout, shown(id), visible);
    std::cout << ' ';
  }
  // At the end of input the answer is empty, and Ctrl-C gives none: either way nothing changes.
  std::string answer = readAnswer(MISSING_MENU).value_or("");
  // The files are looked for where the answer acts, which must still be the workspace.
  if ((answer == "2" || answer == "3") && !workspaceInPlaceOrReport(*session)) {
    refused = true;
    return;
  }
  if (answer == "2") {
    for (const auto& id : missing) {
      auto record = session->nodeCache.find(id);
      if (record == session->nodeCache.end()) continue;
      record->second.abstract = true;
      record->second.path = STATE_DIR / id;
    }
  } else if (answer == "3") {
    // Only the doodles go: a file that is back by now is the user's, and its doodle stays.
    for (const auto& id : missing) {
      deleteMissingDoodle(session->connectome, session->nodeCache, id, session->workingDirectory);
    }
  }
}

void CliRefresher::handleModified() {
  if (!modified.empty()) {
    std::cout << "\nThe following doodles have been modified:\n";
    const bool visible = writesToTerminal(std::cout);
    // In the order of present, which the list has always followed.
    for (const auto& id : present) {
      if (!modified.count(id)) continue;
      writeShown(std::cout, shown(id), visible);
      std::cout << ' ';
    }
    std::cout << "\n";
  }
  release(present);
  release(modified);
}

void CliRefresher::handleMoved() {
  release(conflicts);  // not reported
  if (moved.empty()) return;
  std::cout << "\nThe following doodles have updated paths:\n";
  const bool visible = writesToTerminal(std::cout);
  for (const auto& [id, path] : moved) {
    writeShown(std::cout, shown(id), visible);
    std::cout << " -> ";
    writeShown(std::cout, shownQuoted(path.native()), visible);
    std::cout << "\n";
  }
  release(moved);
}

void CliRefresher::handleUntracked() {
  if (untracked.empty()) return;
  std::cout << "\nThe following files were added as untracked doodles:\n";
  const bool visible = writesToTerminal(std::cout);
  for (const auto& [id, path] : untracked) {
    writeShown(std::cout, shown(id), visible);
    std::cout << " @ ";
    writeShown(std::cout, shownQuoted(path.native()), visible);
    std::cout << "\n";
  }
  release(untracked);
}
