/*
 * Reports on standard error, each line starting "Error: ", why a workspace's state can't be used:
 * its lock, an unfinished save or its connectome. lockStateOrReport and settleStateOrReport return
 * whether the caller may go on, and reportConnectomeError only writes.
 */
#include "cli/state_open.h"

#include <cerrno>
#include <cstdio>
#include <iostream>
#include <string>
#include <system_error>

#include "cli/shown_text.h"
#include "core/reasons.h"
#include "core/state_commit.h"

namespace fs = std::filesystem;

bool lockStateOrReport(const fs::path& dir, WorkspaceLock& lock) {
  lock = lockWorkspace(dir);
  switch (lock.state()) {
    case WorkspaceLock::State::HELD:
    // UNAVAILABLE counts as success: the caller goes on without holding the lock.
    case WorkspaceLock::State::UNAVAILABLE:
      return true;
    case WorkspaceLock::State::IN_USE:
      std::cerr << "Error: " << inUseText(lock) << "\n" << std::flush;
      return false;
    case WorkspaceLock::State::REFUSED:
      // REFUSED leaves the switch for the message that carries the lock's own reason.
      break;
  }
  std::cerr << "Error: Unable to lock the workspace: " << LOCK_PATH << ": "
            << lock.reason().message() << "\n"
            << std::flush;
  return false;
}

std::string inUseText(const WorkspaceLock& lock) {
  std::string text = reasonCode(Reason::WORKSPACE_IN_USE).message();
  // A holder of 0 or less is left out of the text.
  if (lock.holder() > 0) text += " (process " + std::to_string(lock.holder()) + ")";
  return text;
}

bool settleStateOrReport(const fs::path& dir) {
  std::error_code reason;
  fs::path entry;
  if (settleState(dir, &reason, &entry) == OK) return true;
  // An entry equal to STATE_DIR marks a failure to read the directory itself, which gets its own
  // message.
  if (entry == STATE_DIR) {
    // Whether a save waits to be finished can't be told, so none is spoken of.
    std::cerr << "Error: Unable to read the state directory " << shownQuoted(STATE_DIR.native())
              << ": " << reason.message() << "\n"
              << std::flush;
    return false;
  }
  std::cerr << "Error: Unable to finish the last save: ";
  // With no entry named, only the reason follows the prefix.
  if (!entry.empty()) std::cerr << entry << ": ";
  std::cerr << reason.message() << "\n" << std::flush;
  return false;
}

void reportConnectomeError(const fs::path& dir, const ConnectomeReadError& error) {
  if (error.file.empty()) {
    // perror reads errno; a failure with no reason set is reported as ENOENT.
    errno = error.reason ? error.reason.value() : ENOENT;
    std::perror("Error: Unable to load connectome.\n");
    return;
  }
  // lexically_relative gives an empty path when no relative form exists, and then the full path is
  // shown.
  fs::path shown = error.file.lexically_relative(dir);
  if (shown.empty()) shown = error.file;
  std::cerr << "Error: Unable to load layer file " << shownQuoted(shown.native()) << ": "
            << error.reason.message() << "\n"
            << std::flush;
}
